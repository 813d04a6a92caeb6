// The forgotten-password stories of a Pro vault against the fake Pro server:
// asking for a reset, and a reset with the e-mailed code from a locked vault
// to an unlocked one under the new password.

#include "business_logic/stories/pro_vault/ProVaultEngineTestFixture.h"

#include "business_logic/business_state/app_indicators/LoadingState.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/platform_and_web_services/local_filesystem/ProDevicePasswordBackupKeyPairPersistor.h"
#include "business_logic/stories/pro_vault/ProSynchroHooks.h"
#include "business_logic/stories/pro_vault/master_password_reset/MasterPasswordResetStories.h"

#include "support/FakeProShamir.h"
#include "support/RawSodiumFormats.h"

using namespace proenginetest;
using testsupport::FakeReply;
using testsupport::rawsodium::rawOpen;

namespace {

const QString kResetPassword = QStringLiteral("brand new passphrase");

class MasterPasswordResetStoriesTest : public ProEngineTest {
protected:
    void SetUp() override {
        ProEngineTest::SetUp();
        ProSynchroHooks::reset();
        shamir = std::make_unique<testsupport::FakeProShamir>(*pro);
        vaultListOrchestrator().resetForTests();
        vaultListOrchestrator().proVaultOrchestrators[kVaultIndex] = engine;
        hideLoader();
    }

    void TearDown() override {
        testsupport::drainEvents();
        vaultListOrchestrator().resetForTests();
        ProSynchroHooks::reset();
        shamir.reset();
        ProEngineTest::TearDown();
    }

    // The server holds the vault under the old password and this device's
    // backup of it, sealed to the device key stored here; the code is "code-123".
    void serverHoldsAVaultAndABackup() {
        RawProVaultContent content = proContentOf({proAccount(QStringLiteral("1"), QStringLiteral("p1"))});
        content.lastElementIndex = 1;
        content.devicePasswordBackupPublicKeyList = {{QStringLiteral("device-alice-1"), backupKeys.publicKey}};
        pro->state().encryptedData = wait(TessarynCryptographyV2::encryptWithPassword(
            QString::fromStdString(content.toJson().dump()), kMasterPassword, true));
        pro->state().sharingPublicKey = content.sharingKeyPair.publicKey;
        pro->state().signingPublicKey = content.signingKeyPair->publicKey;
        pro->state().resetToken = QStringLiteral("code-123");
        pro->state().encryptedPasswordBackup =
            TessarynCryptographyV2::encryptWithPublicKey(kMasterPassword, backupKeys.publicKey);
        wait(ProDevicePasswordBackupKeyPairPersistor::set(kVaultIndex, backupKeys));
    }

    void verifyCode(const QString& code, std::optional<QString> newPassword) {
        verifyCodeAsking(code, [newPassword]() -> QCoro::Task<std::optional<QString>> { co_return newPassword; });
    }

    void verifyCodeAsking(const QString& code, MasterPasswordResetStories::AskNewPassword ask) {
        wait(MasterPasswordResetStories::storyVerifyMasterPasswordResetCode(
            [this](std::exception_ptr error) {
                calls << QStringLiteral("onError");
                errorName = error ? proapitest::errorClassName(error) : "none";
            },
            [this] { calls << QStringLiteral("onSuccess"); },
            [this, ask]() -> QCoro::Task<std::optional<QString>> {
                calls << QStringLiteral("askNewPassword");
                co_return co_await ask();
            },
            [this] { calls << QStringLiteral("onOpenVault"); }, code, kVaultIndex));
    }

    std::unique_ptr<testsupport::FakeProShamir> shamir;
    Base64KeyPair backupKeys = TessarynCryptographyV2::generateEncryptionKeyPair();
    QStringList calls;
    std::string errorName;
};

}  // namespace

// The code proves the right (with the device-challenge round), the old
// password comes back from this device's backup, the new one is asked for,
// and the vault opens under it: onSuccess, the vault made current, onOpenVault.
TEST_F(MasterPasswordResetStoriesTest, ACodeResetOpensTheVaultUnderTheNewPassword) {
    serverHoldsAVaultAndABackup();

    verifyCode(QStringLiteral("code-123"), kResetPassword);

    EXPECT_EQ(calls, (QStringList{QStringLiteral("askNewPassword"), QStringLiteral("onSuccess"),
                                  QStringLiteral("onOpenVault")}));
    ASSERT_TRUE(engine->unlockedState());
    EXPECT_EQ(currentVault().value(), (CurrentVault{kVaultIndex, true}));
    EXPECT_FALSE(loadingStateNotifier().value().shown);
    EXPECT_FALSE(rawOpen(pro->state().encryptedData.toUtf8(), kMasterPassword.toUtf8()));
    EXPECT_TRUE(rawOpen(pro->state().encryptedData.toUtf8(), kResetPassword.toUtf8()));
    EXPECT_EQ(QString::fromUtf8(engine->proApi()->masterPassword()->view()), kResetPassword);
    pro->state().account.masterPassword = kResetPassword;
    wait(engine->proApi()->fullReauth());
    EXPECT_EQ(pro->state().passwordBackups.size(), 1u);
    EXPECT_EQ(pro->countOf(QStringLiteral("get-shamir-configs")), 1u);
    EXPECT_TRUE(m_reporter->logs.contains(QStringLiteral("_resetMasterPassword")));
}

// The user gives up at the prompt: no callback, the vault stays locked.
TEST_F(MasterPasswordResetStoriesTest, ACancelledPromptCallsNothing) {
    serverHoldsAVaultAndABackup();
    verifyCode(QStringLiteral("code-123"), std::nullopt);
    EXPECT_EQ(calls, QStringList{QStringLiteral("askNewPassword")});
    EXPECT_FALSE(engine->unlockedState());
    EXPECT_EQ(pro->countOf(QStringLiteral("update-vault-data")), 0u);
    EXPECT_FALSE(loadingStateNotifier().value().shown);
}

// Every way out of a reset that stops short of the new password leaves the
// vault locked, its client holding neither the recovered password nor a
// session: the prompt given up or failing, the vault not opening, the upload
// under the new password refused after the vault opened.
TEST_F(MasterPasswordResetStoriesTest, AResetThatStopsShortLeavesNoRecoveredPasswordInTheClient) {
    struct Row {
        const char* name;
        std::optional<QString> newPassword;  // none: given up
        bool promptFails;
        const char* failingRoute;  // answered with an unexpected body
        QStringList calls;
    };
    const QStringList askThenError{QStringLiteral("askNewPassword"), QStringLiteral("onError")};
    const std::vector<Row> rows = {
        {"the prompt given up", std::nullopt, false, nullptr, {QStringLiteral("askNewPassword")}},
        {"the prompt failing", kResetPassword, true, nullptr, askThenError},
        {"the vault not opening", kResetPassword, false, "get-vault-data", askThenError},
        {"the upload refused once opened", kResetPassword, false, "update-vault-data", askThenError},
    };
    serverHoldsAVaultAndABackup();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        calls.clear();
        if (row.failingRoute) {
            pro->http().injectFault("POST", testsupport::FakeProServer::pathOf(QString::fromUtf8(row.failingRoute)),
                                    FakeReply::json(200, Json{{"unexpected", true}}));
        }
        const bool promptFails = row.promptFails;
        const std::optional<QString> newPassword = row.newPassword;
        verifyCodeAsking(QStringLiteral("code-123"), [promptFails, newPassword]() -> QCoro::Task<std::optional<QString>> {
            if (promptFails) throw std::runtime_error("the prompt closed");
            co_return newPassword;
        });

        EXPECT_EQ(calls, row.calls);
        EXPECT_FALSE(engine->proApi()->hasMasterPassword());
        EXPECT_FALSE(engine->proApi()->deviceSession().has_value());
        EXPECT_FALSE(engine->proApi()->searchSession().has_value());
        EXPECT_FALSE(engine->unlockedState());
        EXPECT_FALSE(engine->hasRawProVaultContent());
        EXPECT_FALSE(loadingStateNotifier().value().shown);
        EXPECT_EQ(currentVault().value(), std::nullopt);
        // Nothing reached the server under the new password.
        EXPECT_TRUE(rawOpen(pro->state().encryptedData.toUtf8(), kMasterPassword.toUtf8()));
    }
}

// A refused code reaches onError as its own exception and is reported; nothing is asked.
TEST_F(MasterPasswordResetStoriesTest, ARefusedCodeCallsOnError) {
    serverHoldsAVaultAndABackup();
    verifyCode(QStringLiteral("wrong"), kResetPassword);
    EXPECT_EQ(calls, QStringList{QStringLiteral("onError")});
    EXPECT_EQ(errorName, "PasswordResetRequestBadTokenException");
    ASSERT_FALSE(m_reporter->reports.empty());
    EXPECT_EQ(m_reporter->reports.back().context, QStringLiteral("_resetMasterPassword"));
    EXPECT_FALSE(loadingStateNotifier().value().shown);
}

// The answer of a reset request picks the callback; anything else is an error.
TEST_F(MasterPasswordResetStoriesTest, RequestingAResetCallsTheCallbackOfTheAnswer) {
    struct Case {
        const char* name;
        std::optional<FakeReply> reply;  // none: the fake's own route
        const char* resetStatus;
        QStringList expected;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"mail sent", std::nullopt, "mail_sent", {QStringLiteral("onMailSent")}, ""},
        {"pending admin check", std::nullopt, "pending_admin_check", {QStringLiteral("onPendingAdminCheck")}, ""},
        {"unknown status", FakeReply::json(200, Json{{"resetStatus", "later"}}), "", {QStringLiteral("onError")},
         "UnexpectedApiResult"},
        {"no such server", FakeReply::json(404, Json::object()), "", {QStringLiteral("onError")},
         "ProServerNotFoundException"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        errorName.clear();
        m_reporter->reports.clear();
        if (c.reply) {
            pro->reply(QStringLiteral("request-password-reset"), *c.reply);
        } else {
            pro->state().resetStatus = QString::fromUtf8(c.resetStatus);
        }
        wait(MasterPasswordResetStories::storyRequestMasterPasswordReset(
            [this](std::exception_ptr error) {
                calls << QStringLiteral("onError");
                errorName = error ? proapitest::errorClassName(error) : "none";
            },
            [this] { calls << QStringLiteral("onMailSent"); }, [this] { calls << QStringLiteral("onPendingAdminCheck"); },
            kVaultIndex));
        EXPECT_EQ(calls, c.expected);
        EXPECT_EQ(errorName, c.error);
        EXPECT_EQ(m_reporter->reports.size(), c.error.empty() ? 0u : 1u);
        if (!c.error.empty()) {
            EXPECT_EQ(m_reporter->reports.back().context, QStringLiteral("storyRequestMasterPasswordReset"));
        }
        EXPECT_FALSE(loadingStateNotifier().value().shown);
    }
    EXPECT_EQ(m_reporter->logs.count(QStringLiteral("storyRequestMasterPasswordReset")), 4);
}
