// A crash child with the scenarios of the engine layer (see CrashChildRunner.h).
//
//   sync-new-account <vault id> <auth code> <sync key>
//       unlocks vault 1 as device 1 of that server vault (an empty log, the
//       password "correct horse"), creates one internet account (its id from
//       the element counter), prints "syncing <id>", runs a device
//       synchronisation, then prints "synced".
//
//   register-password <new password>
//       unlocks vault 1 without a password, prints "unlocked", then makes the
//       new password its master password; right after the file is written,
//       before the has-password setting, it prints "file written" and kills
//       itself (SIGKILL).
//
//   remove-shared-recipient <vault index> <shared vault element id> <recipient index>
//       unlocks that vault from its file with the password "correct horse"
//       (its shared vaults from theirs), puts it in the vault list, prints
//       "unlocked", removes that recipient of the shared vault (this user's
//       own index: a leave), then prints "removed".
//
//   recover-password <password backup key> <new password>
//       puts vault 1 (locked) in the vault list, opens its file with the
//       password its backup line gives under the key, prints "recovering",
//       then replaces the password with the new one (the recovery of a
//       forgotten password), then prints "recovered".
//
//   unshare <vault index> <element id> <target folder id> <folder|internetAccount>
//       unlocks that vault from its file with the password "correct horse",
//       puts it in the vault list, prints "unlocked", gives the shared folder
//       (or the shared internet account) back to the vault under the target
//       folder, then prints "unshared".
//
//   share <vault index> <element id> <folder|internetAccount>
//       unlocks that vault from its file with the password "correct horse",
//       puts it in the vault list, prints "unlocked", shares the folder (under
//       its own name) or the internet account in a new shared vault where it
//       stands, this user listed as "Alice", then prints "shared".
//
//   restore-vault <vault id> <auth code> <sync key> <password>
//       with an empty vault list, restores that server vault as a creation
//       story does (the next vault index, named "Restored"; made, then
//       listed), then prints "restored <index listed>".
//
//   offline-cache-writes <vault index> <payload bytes>
//       writes the vault's offline cache over and over, each time whole with
//       an encrypted data of that many "A" then "B" then "A"..., and prints
//       "written <n>" after the n-th write (1, 2, ...); never ends by itself.

#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/external_models/raw_perso_vault_content/RawPersoVaultContent.h"
#include "business_logic/platform_and_web_services/api/TessarynApi.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "business_logic/services/foundation/ServiceRegistry.h"
#include "business_logic/stories/offline/ProVaultOfflineCache.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"
#include "business_logic/stories/perso_vault/methods/PersoVaultCreateMethod.h"

#include "business_logic/stories/perso_vault/PersoVaultFileWriter.h"
#include "business_logic/stories/perso_vault/methods/PasswordRecoveryStories.h"

#include "tessaryn_core_linux/TessarynCoreLinux.h"

#include "support/CrashChildProIdentity.h"
#include "support/CrashChildProUnlock.h"
#include "support/CrashChildRunner.h"

#include <csignal>

namespace {

// Cryptography ready and the personal server client talking to the test's server.
void crashChildUseServer(const crashchild::Context& context) {
    TessarynCryptographyV2::initSync();
    ServiceRegistry::instance().registerService<TessarynApi>(
        std::make_shared<TessarynApi>(QStringLiteral("7.3.1"), context.serverOrigin));
}

QCoro::Task<int> crashChildSyncNewAccount(crashchild::Context context) {
    if (context.arguments.size() != 3) co_return 2;
    crashChildUseServer(context);
    auto engine = PersoVaultEngine::virgin({1, QStringLiteral("Perso")});
    RawPersoVaultContent content = RawPersoVaultContent::virgin();
    content.metadata = content.metadata.withCurrentDeviceIndex(1)
                           .withSyncID(context.arguments.at(0))
                           .withSyncAuthCode(context.arguments.at(1))
                           .withSyncKey(context.arguments.at(2));
    engine->rawContent = std::move(content);
    engine->setMasterPassword(QStringLiteral("correct horse"));
    engine->_rebuildFullState();
    const QString id = engine->_nextElementID();
    engine->addEvent(InternetAccountCreationEvent{id, QStringLiteral("Bank"), {QStringLiteral("https://bank.test")},
                                                  QStringLiteral("me"), QStringLiteral("secret"), std::nullopt,
                                                  std::nullopt, QStringLiteral("0_0"),
                                                  *DateTimeValue::fromLocalFields(2024, 6, 1, 9, 0)});
    crashchild::marker(QStringLiteral("syncing ") + id);
    auto syncing = engine->launchDeviceSynchro();
    co_await std::move(syncing);
    crashchild::marker(QStringLiteral("synced"));
    co_return 0;
}

QCoro::Task<int> crashChildRegisterPassword(crashchild::Context context) {
    if (context.arguments.size() != 1) co_return 2;
    TessarynCryptographyV2::initSync();
    auto engine = PersoVaultEngine::create({1, QStringLiteral("Perso")});
    auto unlocking = engine->authWithoutPassword();
    co_await std::move(unlocking);
    crashchild::marker(QStringLiteral("unlocked"));
    engine->fileWriter()->setAfterFileWritten([] {
        crashchild::marker(QStringLiteral("file written"));
        std::raise(SIGKILL);
    });
    auto changing = engine->registerPassword(context.arguments.at(0));
    co_await std::move(changing);
    crashchild::marker(QStringLiteral("changed"));
    co_return 0;
}

// The engine of that vault opened from its file ("correct horse"), in the vault list.
QCoro::Task<std::shared_ptr<PersoVaultEngine>> crashChildOpenedVault(const crashchild::Context& context,
                                                                     int64_t vaultIndex) {
    crashChildUseServer(context);
    auto engine = PersoVaultEngine::create({vaultIndex, QStringLiteral("Perso")});
    auto unlocking = engine->authWithPassword(QStringLiteral("correct horse"));
    co_await std::move(unlocking);
    vaultListOrchestrator().persoVaultOrchestrators[vaultIndex] = engine;
    crashchild::marker(QStringLiteral("unlocked"));
    co_return engine;
}

QCoro::Task<int> crashChildRemoveSharedRecipient(crashchild::Context context) {
    if (context.arguments.size() != 3) co_return 2;
    auto opening = crashChildOpenedVault(context, context.arguments.at(0).toLongLong());
    const std::shared_ptr<PersoVaultEngine> engine = co_await std::move(opening);
    auto removing = engine->removeRecipientFromSharedVault(context.arguments.at(1), context.arguments.at(2).toLongLong());
    co_await std::move(removing);
    crashchild::marker(QStringLiteral("removed"));
    co_return 0;
}

QCoro::Task<int> crashChildRecoverPassword(crashchild::Context context) {
    if (context.arguments.size() != 2) co_return 2;
    crashChildUseServer(context);
    // The platform the program registers at start (the biometric unlock's store is asked).
    TessarynCorePlatform::setInstance(std::make_shared<TessarynCoreLinux>());
    vaultListOrchestrator().persoVaultOrchestrators[1] = PersoVaultEngine::create({1, QStringLiteral("Perso")});
    auto retrieving = PasswordRecoveryStories::retrieveVaultDataFromPasswordBackupKey(1, context.arguments.at(0));
    RecoveredPersoVaultData recovered = co_await std::move(retrieving);
    crashchild::marker(QStringLiteral("recovering"));
    auto recovering = PasswordRecoveryStories::encryptDataWithNewPassword(1, std::move(recovered.vaultData),
                                                                         recovered.passwordBackupKey,
                                                                         context.arguments.at(1));
    co_await std::move(recovering);
    crashchild::marker(QStringLiteral("recovered"));
    co_return 0;
}

QCoro::Task<int> crashChildUnshare(crashchild::Context context) {
    if (context.arguments.size() != 4) co_return 2;
    auto opening = crashChildOpenedVault(context, context.arguments.at(0).toLongLong());
    const std::shared_ptr<PersoVaultEngine> engine = co_await std::move(opening);
    const QString& id = context.arguments.at(1);
    const QString& target = context.arguments.at(2);
    if (context.arguments.at(3) == QStringLiteral("folder")) {
        auto unsharing = engine->unshareFolder(id, target);
        co_await std::move(unsharing);
    } else {
        auto unsharing = engine->unshareSharedInternetAccount(id, target);
        co_await std::move(unsharing);
    }
    crashchild::marker(QStringLiteral("unshared"));
    co_return 0;
}

QCoro::Task<int> crashChildShare(crashchild::Context context) {
    if (context.arguments.size() != 3) co_return 2;
    auto opening = crashChildOpenedVault(context, context.arguments.at(0).toLongLong());
    const std::shared_ptr<PersoVaultEngine> engine = co_await std::move(opening);
    const QString& id = context.arguments.at(1);
    const PersoVaultStateUnlockedPtr state = engine->unlockedState();
    if (context.arguments.at(2) == QStringLiteral("folder")) {
        for (const FolderStatePtr& folder : state->folders) {
            if (folder->id() != id) continue;
            auto sharing = engine->makeFolderShared(id, folder->name(), QStringLiteral("Alice"), folder->parentID());
            co_await std::move(sharing);
        }
    } else {
        for (const InternetAccountStatePtr& account : state->internetAccounts) {
            if (account->id() != id) continue;
            auto sharing = engine->setupSharedVaultWithUniqueInternetAccount(id, account->parentID(),
                                                                             QStringLiteral("Alice"));
            co_await std::move(sharing);
        }
    }
    crashchild::marker(QStringLiteral("shared"));
    co_return 0;
}

QCoro::Task<int> crashChildRestoreVault(crashchild::Context context) {
    if (context.arguments.size() != 4) co_return 2;
    crashChildUseServer(context);
    TessarynCorePlatform::setInstance(std::make_shared<TessarynCoreLinux>());
    VaultListOrchestrator& list = vaultListOrchestrator();
    list.setRawVaultList(PersistableVaultList::empty());
    auto indexing = list.getNextVaultIndex();
    const int64_t index = co_await std::move(indexing);
    auto restoring = PersoVaultCreateMethod::makeAndList(
        index, PersoVaultCreateMethod::restorePersoVault(
                   {index, QStringLiteral("Restored")}, context.arguments.at(2), context.arguments.at(1),
                   DataBackupToRestore{context.arguments.at(0), QStringLiteral("[]")}, context.arguments.at(3)));
    const int64_t listed = co_await std::move(restoring);
    crashchild::marker(QStringLiteral("restored ") + QString::number(listed));
    co_return 0;
}

QCoro::Task<int> crashChildOfflineCacheWrites(crashchild::Context context) {
    if (context.arguments.size() != 2) co_return 2;
    const int64_t vaultIndex = context.arguments.at(0).toLongLong();
    const qsizetype size = context.arguments.at(1).toLongLong();
    for (int n = 1;; ++n) {
        auto writing = ProVaultOfflineCache::updateFullOfflineCache(
            true, true, QString::number(n), QString(size, n % 2 == 1 ? u'A' : u'B'), {}, vaultIndex);
        co_await std::move(writing);
        crashchild::marker(QStringLiteral("written ") + QString::number(n));
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::map<QString, crashchild::Scenario> scenarios{{QStringLiteral("sync-new-account"), &crashChildSyncNewAccount},
                                                      {QStringLiteral("register-password"), &crashChildRegisterPassword},
                                                      {QStringLiteral("remove-shared-recipient"), &crashChildRemoveSharedRecipient},
                                                      {QStringLiteral("recover-password"), &crashChildRecoverPassword},
                                                      {QStringLiteral("unshare"), &crashChildUnshare},
                                                      {QStringLiteral("share"), &crashChildShare},
                                                      {QStringLiteral("restore-vault"), &crashChildRestoreVault},
                                                      {QStringLiteral("offline-cache-writes"), &crashChildOfflineCacheWrites}};
    addProUnlockCrashScenarios(scenarios);
    addProIdentityCrashScenarios(scenarios);
    return crashchild::runCrashChild(argc, argv, std::move(scenarios));
}
