// The master-password stories on a Pro vault against the fake Pro server: a
// new password with special characters, uploaded and proven at the next
// challenge; the dialog's check against the password the client holds.

#include "business_logic/stories/pro_vault/ProVaultEngineTestFixture.h"

#include "business_logic/business_state/app_indicators/LoadingState.h"
#include "business_logic/business_state/exceptions/AuthenticationExceptions.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/platform_and_web_services/local_filesystem/ProDevicePasswordBackupKeyPairPersistor.h"
#include "business_logic/stories/master_password/MasterPasswordStories.h"
#include "business_logic/stories/pro_vault/ProSynchroHooks.h"

#include "support/FakeProShamir.h"
#include "support/RawSodiumFormats.h"

using namespace proenginetest;
using testsupport::rawsodium::rawOpen;

namespace {

const QString kNewProPassword = QStringLiteral("N3w-Pr0#password!");

// Joins an unlocked Pro engine, the fake server and the global vault list, so that the stories,
// which are given no engine, find this one through the current vault's index.
class ProMasterPasswordStoriesTest : public ProEngineTest {
protected:
    void SetUp() override {
        ProEngineTest::SetUp();
        ProSynchroHooks::reset();
        // Built on the fake server, so TearDown destroys it before the base fixture's own
        // teardown.
        shamir = std::make_unique<testsupport::FakeProShamir>(*pro);
        RawProVaultContent content = proContentOf({proAccount(QStringLiteral("1"), QStringLiteral("p1"))});
        content.lastElementIndex = 1;
        // The public key listed in the vault content and the pair stored for the device at the end
        // of this setup must come from the same backupKeys, or the device's entry would not match
        // its private key.
        content.devicePasswordBackupPublicKeyList = {{QStringLiteral("device-alice-1"), backupKeys.publicKey}};
        unlockEngine(std::move(content));
        wait(ProDevicePasswordBackupKeyPairPersistor::set(kVaultIndex, backupKeys));
        // The engine and the server start from the same update stamp and the same public keys.
        // These lines must follow unlockEngine, since the keys are read from the unlocked content.
        engine->lastUpdatedAt = pro->state().lastUpdatedAt;
        pro->state().sharingPublicKey = engine->rawProVaultContent().sharingKeyPair.publicKey;
        pro->state().signingPublicKey = engine->rawProVaultContent().signingKeyPair->publicKey;
        // Emptied before the engine is registered, so that it is the only Pro vault the stories
        // can find.
        vaultListOrchestrator().resetForTests();
        vaultListOrchestrator().proVaultOrchestrators[kVaultIndex] = engine;
        setCurrentVault(kVaultIndex, true);
        hideLoader();
    }
    // Pending events are drained while the engine is still registered and the fake servers still
    // exist; only then is the shared state cleared.
    void TearDown() override {
        EXPECT_FALSE(loadingStateNotifier().value().shown) << "the loader is still shown";
        testsupport::drainEvents();
        vaultListOrchestrator().resetForTests();
        ProSynchroHooks::reset();
        shamir.reset();
        ProEngineTest::TearDown();
    }

    // A null exception pointer gives "none", which lets a test tell a failure passed without an
    // exception from one that carries an error.
    QString failureOf(const std::exception_ptr& error) {
        return error ? QString::fromStdString(proapitest::errorClassName(error)) : QStringLiteral("none");
    }

    std::unique_ptr<testsupport::FakeProShamir> shamir;
    Base64KeyPair backupKeys = TessarynCryptographyV2::generateEncryptionKeyPair();
    QStringList trail;
};

// Plays a user typing the given passwords in turn. The list and the check are taken by value, so
// they live in the coroutine's frame across each suspension; the trail is only pointed to and must
// outlive the task.
QCoro::Task<std::optional<QString>> proPasswordDialogTyping(QStringList* trail, std::vector<QString> typed, OnCheckPassword check) {
    *trail << QStringLiteral("askPassword");
    for (const QString& password : typed) {
        auto checking = check(password);
        const CheckPasswordResult result = co_await std::move(checking);
        const bool accepted = std::holds_alternative<CheckPasswordSuccess>(result);
        *trail << (accepted ? QStringLiteral("check success") : QStringLiteral("check failed"));
        // The first accepted password ends the dialog, and later entries are never checked. With
        // an empty list, or when each entry is refused, the result is nullopt.
        if (accepted) co_return password;
    }
    co_return std::nullopt;
}

}  // namespace

TEST_F(ProMasterPasswordStoriesTest, AProVaultsNewPasswordNeedsSpecialCharactersAndPassesTheNextChallenge) {
    wait(MasterPasswordStories::storyDefineMasterPassword(
        [this](std::exception_ptr e) { trail << QStringLiteral("error ") + failureOf(e); },
        [this] { trail << QStringLiteral("success"); },
        [this](bool special) -> QCoro::Task<std::optional<QString>> {
            // The flag prints as 1 here: a Pro vault asks for special characters.
            trail << QStringLiteral("askNewPassword special=%1").arg(special);
            co_return kNewProPassword;
        },
        [this] { trail << QStringLiteral("suggestBiometry"); }));
    EXPECT_EQ(trail, (QStringList{QStringLiteral("askNewPassword special=1"), QStringLiteral("success")}));
    // Opening the server's data directly, without the engine, proves that the upload was encrypted
    // again: the new password opens it and the old one no longer does.
    EXPECT_TRUE(rawOpen(pro->state().encryptedData.toUtf8(), kNewProPassword.toUtf8()));
    EXPECT_FALSE(rawOpen(pro->state().encryptedData.toUtf8(), kMasterPassword.toUtf8()));

    // The client answers challenges with the new password only.
    EXPECT_EQ(proapitest::outcomeOf(engine->proApi()->fullReauth()), "WrongMasterPasswordException");
    // The fake server's account still expected the old password, so the first challenge failed.
    // Once it expects the new one, the same call succeeds, which shows what the client now answers
    // with.
    pro->state().account.masterPassword = kNewProPassword;
    EXPECT_EQ(proapitest::outcomeOf(engine->proApi()->fullReauth()), "ok");

    trail.clear();
    // The old password is typed first and refused, then the new one is accepted, so the trail
    // holds one failed check before the success and the story returns true.
    EXPECT_TRUE(wait(MasterPasswordStories::storyAuthenticateToUpdateMasterPassword(
        [this](OnCheckPassword check) {
            return proPasswordDialogTyping(&trail, {kMasterPassword, kNewProPassword}, std::move(check));
        })));
    EXPECT_EQ(trail, (QStringList{QStringLiteral("askPassword"), QStringLiteral("check failed"),
                                  QStringLiteral("check success")}));
    for (const QString& line : m_reporter->logs) EXPECT_FALSE(line.contains(kNewProPassword)) << line.toStdString();
}

TEST_F(ProMasterPasswordStoriesTest, AFailedChangeReachesTheScreenAndAProVaultKeepsItsPassword) {
    // The upload of the vault data gets a 500 reply, so the change fails after the new password
    // has been chosen.
    pro->http().injectFault("POST", testsupport::FakeProServer::pathOf(QStringLiteral("update-vault-data")),
                            testsupport::FakeReply::json(500, Json{{"error", "boom"}}));
    wait(MasterPasswordStories::storyDefineMasterPassword(
        [this](std::exception_ptr e) { trail << QStringLiteral("error ") + failureOf(e); },
        [this] { trail << QStringLiteral("success"); },
        [](bool) -> QCoro::Task<std::optional<QString>> { co_return kNewProPassword; }, [] {}));
    EXPECT_EQ(trail, QStringList{QStringLiteral("error ServerInternalErrorException")});
    // Neither side may move to the new password after a failed upload: the server's data does not
    // open with it, and the client's check still accepts the old password and refuses the new one.
    EXPECT_FALSE(rawOpen(pro->state().encryptedData.toUtf8(), kNewProPassword.toUtf8()));
    EXPECT_EQ(wait(MasterPasswordStories::checkPassword(kMasterPassword)), CheckPasswordResult{CheckPasswordSuccess{}});
    EXPECT_EQ(wait(MasterPasswordStories::checkPassword(kNewProPassword)), CheckPasswordResult{CheckPasswordFailed{}});

    // Removing a password is for personal vaults only.
    trail.clear();
    wait(MasterPasswordStories::storyRemoveMasterPassword(
        [this](std::exception_ptr e) { trail << QStringLiteral("error ") + failureOf(e); },
        [this] { trail << QStringLiteral("removed"); }));
    // The error callback runs with a null exception pointer, hence "none", and "removed" is absent
    // from the trail. A handler that rethrows its argument must therefore test it first.
    EXPECT_EQ(trail, QStringList{QStringLiteral("error none")});
    // Each comparison adds 0 or 1, so the sum counts reports from these two stories and ignores
    // other contexts. The failed definition and the refused removal make 2.
    std::size_t reported = 0;
    for (const auto& report : m_reporter->reports) {
        reported += report.context == QStringLiteral("storyDefineMasterPassword") ||
                    report.context == QStringLiteral("storyRemoveMasterPassword");
    }
    EXPECT_EQ(reported, 2u);
}
