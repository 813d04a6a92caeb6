// Two devices of one user against the fake Pro server: device A changes the
// master password while device B, still holding the old one, makes a change
// (offline, in a shared vault, or online after the change). B is told at its
// first failing synchronisation, and once unlocked with the new password its
// change reaches the server, once. A process killed with such a change on
// disk sends it too.

#include "business_logic/stories/pro_vault/ProUnlockTestFixture.h"

#include "business_logic/business_state/exceptions/AuthenticationExceptions.h"
#include "business_logic/platform_and_web_services/api/TessarynApi.h"
#include "business_logic/platform_and_web_services/local_filesystem/ProDevicePasswordBackupKeyPairPersistor.h"
#include "business_logic/platform_and_web_services/local_filesystem/TessarynFiles.h"
#include "business_logic/stories/pro_vault/ProPendingEdits.h"
#include "business_logic/stories/pro_vault/ProSynchroHooks.h"
#include "business_logic/stories/shared_vault/pro_shared_vault/ProSharedVaultOrchestrator.h"

#include "business_logic/stories/pro_vault/ProSynchroTestEvents.h"
#include "support/CrashChild.h"
#include "support/FakePersonalServer.h"
#include "support/FakeProConfigRoutes.h"
#include "support/FakeProShamir.h"
#include "support/RawSodiumFormats.h"

#include <QCoreApplication>

#include <map>

using namespace proenginetest;
using testsupport::FakeReply;
using testsupport::FaultTiming;

namespace {

const QString kElsewhereNewPassword = QStringLiteral("n\u00e9w password of device A");
constexpr int64_t kElsewhereDeviceA = 4;
constexpr int64_t kElsewhereShared = 12;

enum class ElsewhereTarget { vault, sharedVault };

struct ElsewhereCase {
    const char* name;
    ElsewhereTarget target;
    // B cannot reach the server when it makes the change (it comes back after).
    bool offline;
    // The server ends the other sessions when the password changes: B's
    // re-authentication with the old password is refused.
    bool sessionsEnded;
};

class ProPasswordChangedElsewhereTest : public ProUnlockTest {
protected:
    void SetUp() override {
        ProUnlockTest::SetUp();
        ProSynchroHooks::reset();
        ProSynchroHooks::onMasterPasswordChangedElsewhere = [this](std::exception_ptr told) { tellings.push_back(told); };
        shamir = std::make_unique<testsupport::FakeProShamir>(*pro);
        personal = std::make_unique<testsupport::FakePersonalServer>();
        moves = std::make_unique<testsupport::FakeProServerRedirections>(*personal);
        ServiceRegistry::instance().registerService<TessarynApi>(
            std::make_shared<TessarynApi>(QStringLiteral("7.3.1"), personal->origin()));

        // One backup key pair for the user's devices, known to the content.
        const Base64KeyPair backup = TessarynCryptographyV2::generateEncryptionKeyPair();
        content = proContentOf({proAccount(QStringLiteral("1"), QStringLiteral("p1"))});
        content.lastElementIndex = 1;
        content.devicePasswordBackupPublicKeyList = {{QStringLiteral("device-alice-1"), backup.publicKey}};
        for (const int64_t index : {kVaultIndex, kElsewhereDeviceA}) {
            wait(ProDevicePasswordBackupKeyPairPersistor::set(index, backup));
        }
        wait(ProDeviceAuthenticationKeyPairPersistor::set(kElsewhereDeviceA, keyPair()));
        addSharedVault(kElsewhereShared, ProUnlockSharedKind::opens, content.sharingKeyPair);
        serverHolds(content);

        deviceA = ProVaultEngine::create(
            testsupport::aliceProDescription(kElsewhereDeviceA, pro->serverUrl(), QStringLiteral("Alice's desktop")));
        deviceA->proApi()->setMasterPassword(kMasterPassword);
        wait(deviceA->proApi()->fullReauth());
        EXPECT_TRUE(wait(deviceA->initVaultData(false)).empty());
        EXPECT_TRUE(openOnline().empty());
    }

    void TearDown() override {
        testsupport::drainEvents();
        ProSynchroHooks::reset();
        deviceA.reset();
        ServiceRegistry::instance().unregisterService<TessarynApi>();
        moves.reset();
        personal.reset();
        shamir.reset();
        ProUnlockTest::TearDown();
    }

    // Device A changes the master password; the server checks the new one from then on.
    void changePasswordOnDeviceA(bool sessionsEnded) {
        wait(deviceA->updateMasterPassword(kElsewhereNewPassword));
        pro->state().account.masterPassword = kElsewhereNewPassword;
        ASSERT_TRUE(serverContentUnder(kElsewhereNewPassword).has_value());
        if (sessionsEnded) pro->state().deviceSessions.clear();
    }

    std::optional<RawProVaultContent> serverContentUnder(const QString& password) const {
        const std::optional<QByteArray> clear =
            testsupport::rawsodium::rawOpen(pro->state().encryptedData.toUtf8(), password.toUtf8());
        if (!clear) return std::nullopt;
        return RawProVaultContent::fromJson(parseJson(clear->toStdString()));
    }

    // How many accounts of that name the server holds, in the vault or in the shared vault.
    int onServer(ElsewhereTarget target, const QString& name) {
        int count = 0;
        if (target == ElsewhereTarget::vault) {
            const std::optional<RawProVaultContent> stored = serverContentUnder(kElsewhereNewPassword);
            if (!stored) return -1;
            for (const InternetAccountDTO& account : stored->internetAccountList) count += account.name == name ? 1 : 0;
            return count;
        }
        const RawProSharedVaultContent stored =
            ProSharedVaultOrchestrator::fromRemoteData(sharedEntryNow(), content.sharingKeyPair)->content;
        for (const InternetAccountDTO& account : stored.internetAccountList) count += account.name == name ? 1 : 0;
        return count;
    }

    // The shared vault as the server holds it now.
    ProSharedVaultRemoteData sharedEntryNow() {
        ProSharedVaultRemoteData entry = ProSharedVaultRemoteData::fromJson(sharedEntries[0]);
        const testsupport::FakeProSharedVault& shared = sharing->state().sharedVaults.at(kElsewhereShared);
        entry.encryptedData = shared.encryptedData;
        entry.lastUpdatedAt = shared.lastUpdatedAt;
        return entry;
    }

    QString parentOf(ElsewhereTarget target) const {
        return target == ElsewhereTarget::vault ? QStringLiteral("0_0")
                                                : QStringLiteral("sv%1/0_0").arg(kElsewhereShared);
    }

    // B creates an account; the outcome's class name.
    std::string createOnB(ElsewhereTarget target, const QString& name) {
        return proapitest::outcomeOf(engine->createInternetAccount(QStringLiteral("me"), name, std::nullopt,
                                                                   parentOf(target), QStringLiteral("pw ") + name,
                                                                   std::nullopt, {}));
    }

    // B's connection fails for the next synchronisation of that target (a
    // shared vault's begins with the read of its data).
    void cutSynchronisation(ElsewhereTarget target) {
        const QString route = target == ElsewhereTarget::vault ? QStringLiteral("update-vault-data")
                                                                : QStringLiteral("get-shared-vault-data");
        pro->http().injectFault("POST", testsupport::FakeProServer::pathOf(route), FakeReply::dropConnection(),
                                FaultTiming::beforeEffect);
    }

    // The user locks B and unlocks it with the new password.
    std::vector<std::exception_ptr> unlockBWithTheNewPassword() {
        wait(engine->lock());
        engine->proApi()->setMasterPassword(kElsewhereNewPassword);
        wait(engine->proApi()->fullReauth());
        serverNeedsNoBackup();
        return openOnline();
    }

    void serverNeedsNoBackup() { pro->state().needsPasswordBackup = false; }

    static std::string classOf(const std::exception_ptr& error) { return proapitest::errorClassName(error); }

    RawProVaultContent content;
    std::shared_ptr<ProVaultEngine> deviceA;
    std::vector<std::exception_ptr> tellings;
    std::unique_ptr<testsupport::FakeProShamir> shamir;
    std::unique_ptr<testsupport::FakePersonalServer> personal;
    std::unique_ptr<testsupport::FakeProServerRedirections> moves;
};

class ProPasswordChangedElsewhereCaseTest : public ProPasswordChangedElsewhereTest,
                                            public ::testing::WithParamInterface<ElsewhereCase> {};

TEST_P(ProPasswordChangedElsewhereCaseTest, TheChangeIsToldAndReachesTheServerOnceAfterTheUnlockWithTheNewPassword) {
    const ElsewhereCase& c = GetParam();
    const QString name = QStringLiteral("Made on B");
    if (c.offline) {
        changePasswordOnDeviceA(c.sessionsEnded);
        // B, offline, makes its change: kept on B, nothing told.
        cutSynchronisation(c.target);
        (void)createOnB(c.target, name);
        EXPECT_TRUE(tellings.empty());
        // B comes back: its synchronisation meets the other password.
        EXPECT_EQ(proapitest::outcomeOf(engine->launchFullSynchro(true)), "ProMasterPasswordChangedElsewhereException");
    } else {
        changePasswordOnDeviceA(c.sessionsEnded);
        EXPECT_EQ(createOnB(c.target, name), "ProMasterPasswordChangedElsewhereException");
    }
    // Told once, whatever fails after.
    ASSERT_EQ(tellings.size(), 1u);
    EXPECT_EQ(classOf(tellings[0]), "ProMasterPasswordChangedElsewhereException");
    EXPECT_EQ(proapitest::outcomeOf(engine->launchFullSynchro()), "ProMasterPasswordChangedElsewhereException");
    EXPECT_EQ(tellings.size(), 1u);
    EXPECT_EQ(onServer(c.target, name), 0);
    EXPECT_TRUE(exists(ProPendingEdits::fileName(kVaultIndex)));

    const std::vector<std::exception_ptr> warnings = unlockBWithTheNewPassword();

    EXPECT_TRUE(warnings.empty()) << (warnings.empty() ? std::string() : classOf(warnings[0]));
    EXPECT_EQ(onServer(c.target, name), 1);
    EXPECT_EQ(onServer(ElsewhereTarget::vault, QStringLiteral("Account 1")), 1);
    EXPECT_TRUE(engine->eventQueue.empty());
    EXPECT_TRUE(engine->sharedVaults.at(kElsewhereShared)->pendingEvents.empty());
    EXPECT_FALSE(exists(ProPendingEdits::fileName(kVaultIndex)));
    // Nothing kept aside, nothing waits.
    for (const QString& file : TessarynFiles::plainFileNames(directory())) {
        EXPECT_FALSE(file.contains(QStringLiteral("PRO_PENDING"))) << file.toStdString();
    }

    // Synchronised again, and after another lock and unlock: still once.
    EXPECT_EQ(proapitest::outcomeOf(engine->launchFullSynchro()), "ok");
    EXPECT_TRUE(unlockBWithTheNewPassword().empty());
    EXPECT_EQ(onServer(c.target, name), 1);
    // Told again after a new unlock only.
    EXPECT_EQ(tellings.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Variants, ProPasswordChangedElsewhereCaseTest,
    ::testing::Values(ElsewhereCase{"OfflineCreationInTheVault", ElsewhereTarget::vault, true, false},
                      ElsewhereCase{"OfflineCreationInASharedVault", ElsewhereTarget::sharedVault, true, true},
                      ElsewhereCase{"OnlineCreationAfterTheChange", ElsewhereTarget::vault, false, false},
                      ElsewhereCase{"OnlineCreationInASharedVaultOnceTheSessionsEnded",
                                    ElsewhereTarget::sharedVault, false, true}),
    [](const ::testing::TestParamInfo<ElsewhereCase>& info) { return std::string(info.param.name); });

// B is killed with its change on disk, written under the old password's
// time; A changes the password meanwhile; B's next start opens with the new
// password and sends the change once.
TEST_F(ProPasswordChangedElsewhereTest, AProcessKilledWithItsChangeSendsItOnceAfterTheUnlockWithTheNewPassword) {
    wait(engine->lock());
    testsupport::CrashChild child(QStringLiteral(TESSARYN_CRASH_CHILD_ENGINE), qEnvironmentVariable("XDG_DATA_HOME"),
                                  QCoreApplication::applicationName(), pro->serverUrl(),
                                  QStringLiteral("pro-queue-edits"), {QStringLiteral("hold"), kMasterPassword});
    child.start();
    child.waitForExit();
    ASSERT_TRUE(child.crashed()) << child.otherOutput().join(u'\n').toStdString();
    ASSERT_TRUE(child.markers().contains(QStringLiteral("queued")));
    ASSERT_EQ(pro->countOf(QStringLiteral("update-vault-data")), 0u);

    changePasswordOnDeviceA(true);
    engine->proApi()->setMasterPassword(kElsewhereNewPassword);
    wait(engine->proApi()->fullReauth());
    EXPECT_TRUE(openOnline().empty());

    EXPECT_EQ(onServer(ElsewhereTarget::vault, QStringLiteral("Queued 1 renamed")), 1);
    EXPECT_EQ(onServer(ElsewhereTarget::vault, QStringLiteral("Queued 2")), 1);
    EXPECT_EQ(onServer(ElsewhereTarget::vault, QStringLiteral("Account 1")), 1);
    EXPECT_FALSE(exists(ProPendingEdits::fileName(kVaultIndex)));
    EXPECT_TRUE(tellings.empty());
}

// The file an earlier version wrote under the old password: it waits for
// that password, the unlock with the new one says so, and the previous
// password puts its edits back and sends them once (a wrong one changes nothing).
TEST_F(ProPasswordChangedElsewhereTest, AFileOfAnEarlierVersionWaitsForItsPasswordAndIsSentOnceWithIt) {
    wait(engine->lock());
    ProPendingEditsContent pending;
    pending.eventQueue = {synchroCreation(QStringLiteral("2"), QStringLiteral("Written before"))};
    placeFile(ProPendingEdits::fileName(kVaultIndex),
              testsupport::rawsodium::rawSeal(QByteArray::fromStdString(pending.toJsonText()), kMasterPassword.toUtf8()));

    changePasswordOnDeviceA(false);
    engine->proApi()->setMasterPassword(kElsewhereNewPassword);
    const std::vector<std::exception_ptr> warnings = openOnline();

    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(classOf(warnings[0]), "ProPendingEditsUnderPreviousPasswordException");
    EXPECT_TRUE(ProPendingEdits::hasFileUnderPreviousPassword(kVaultIndex));
    EXPECT_EQ(onServer(ElsewhereTarget::vault, QStringLiteral("Written before")), 0);
    // Not reported as a fault of the program.
    for (const auto& report : m_reporter->reports) {
        EXPECT_FALSE(report.message.contains(QStringLiteral("ProPendingEdits"))) << report.message.toStdString();
    }

    EXPECT_FALSE(wait(engine->restorePendingEditsUnderPreviousPassword(kElsewhereNewPassword)));
    EXPECT_TRUE(ProPendingEdits::hasFileUnderPreviousPassword(kVaultIndex));
    EXPECT_TRUE(engine->eventQueue.empty());

    EXPECT_TRUE(wait(engine->restorePendingEditsUnderPreviousPassword(kMasterPassword)));
    EXPECT_FALSE(ProPendingEdits::hasFileUnderPreviousPassword(kVaultIndex));
    EXPECT_EQ(onServer(ElsewhereTarget::vault, QStringLiteral("Written before")), 1);
    EXPECT_TRUE(engine->eventQueue.empty());

    // Nothing waits any more: the next unlock says nothing.
    EXPECT_TRUE(unlockBWithTheNewPassword().empty());
    EXPECT_EQ(onServer(ElsewhereTarget::vault, QStringLiteral("Written before")), 1);
}

}  // namespace
