// Two devices of one Pro user, A and B (this one), each holding a copy of the
// master password sealed to its own backup key on the server. B changes the
// password and the change is cut between the upload of the vault under the new
// password and the storing of the copies: B killed when the server stored the
// upload, or the copies refused and the connection then lost. The copies owed
// go with B's next unlock or synchronisation, and a forgotten-password reset
// on B then works.

#include "business_logic/stories/pro_vault/ProUnlockTestFixture.h"

#include "business_logic/business_state/app_indicators/LoadingState.h"
#include "business_logic/platform_and_web_services/local_filesystem/ProDevicePasswordBackupKeyPairPersistor.h"
#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/PreferencePersistors.h"
#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/SimpleStorage.h"
#include "business_logic/stories/pro_vault/ProSynchroHooks.h"
#include "business_logic/stories/pro_vault/master_password_reset/MasterPasswordResetStories.h"

#include "support/CrashChild.h"
#include "support/FakeProShamir.h"
#include "support/RawSodiumFormats.h"

#include <QCoreApplication>

using namespace proenginetest;
using testsupport::FakeReply;
using testsupport::rawsodium::rawOpen;

namespace {

const QString kDeviceB = QStringLiteral("device-alice-1");
const QString kDeviceA = QStringLiteral("device-alice-2");
const QString kChangedPassword = QStringLiteral("Chang\u00e9d-password#2");
const QString kResetPassword = QStringLiteral("reset after forgetting it");

Json owedTestDevice(const QString& id) {
    return Json{{"deviceId", id.toStdString()},        {"deviceName", "Alice's device"},
                {"createdAt", "2024-01-02T03:04:05.000Z"}, {"osFamily", "linux"},
                {"osNameAndVersion", "Debian 12"},       {"appVersion", "1.0.0"}};
}

class ProPasswordBackupsOwedTest : public ProUnlockTest {
protected:
    void SetUp() override {
        ProUnlockTest::SetUp();
        ProSynchroHooks::reset();
        shamir = std::make_unique<testsupport::FakeProShamir>(*pro);
        RawProVaultContent content = proContentOf({proAccount(QStringLiteral("1"), QStringLiteral("p1"))});
        content.lastElementIndex = 1;
        content.devicePasswordBackupPublicKeyList = {{kDeviceB, keysOfB.publicKey}, {kDeviceA, keysOfA.publicKey}};
        wait(ProDevicePasswordBackupKeyPairPersistor::set(kVaultIndex, keysOfB));
        serverHolds(content);
        pro->state().devices = Json::array({owedTestDevice(kDeviceB), owedTestDevice(kDeviceA)});
        // The copies of the password in force, as the server holds them.
        pro->state().passwordBackups = Json::array(
            {Json{{"encryptedPassword", TessarynCryptographyV2::encryptWithPublicKey(kMasterPassword, keysOfB.publicKey).toStdString()},
                  {"deviceId", kDeviceB.toStdString()}},
             Json{{"encryptedPassword", TessarynCryptographyV2::encryptWithPublicKey(kMasterPassword, keysOfA.publicKey).toStdString()},
                  {"deviceId", kDeviceA.toStdString()}}});
        pro->state().resetToken = QStringLiteral("code-123");
        hideLoader();
    }

    void TearDown() override {
        testsupport::drainEvents();
        ProSynchroHooks::reset();
        shamir.reset();
        ProUnlockTest::TearDown();
    }

    // What the server's copy for the device opens to with its key (none when
    // there is no copy or it does not open).
    std::optional<QString> copyOf(const QString& deviceId, const Base64KeyPair& keys) const {
        for (const Json& backup : pro->state().passwordBackups) {
            if (backup.at("deviceId").get<std::string>() != deviceId.toStdString()) continue;
            const std::optional<QByteArray> clear = testsupport::rawsodium::rawOpenSealedBox(
                QByteArray::fromStdString(backup.at("encryptedPassword").get<std::string>()),
                testsupport::rawsodium::rawBase64Decode(keys.publicKey.toLatin1()),
                testsupport::rawsodium::rawBase64Decode(keys.privateKey.toLatin1()));
            if (clear) return QString::fromUtf8(*clear);
        }
        return std::nullopt;
    }

    void expectCopiesOf(const QString& password) const {
        EXPECT_EQ(copyOf(kDeviceB, keysOfB), password);
        EXPECT_EQ(copyOf(kDeviceA, keysOfA), password);
    }

    bool owedOnDisk() { return wait(ProPasswordBackupsOwedPersistor::get(kVaultIndex)); }

    // The forgotten-password reset on B with the e-mailed code, to kResetPassword.
    QStringList resetOnB() {
        QStringList calls;
        wait(MasterPasswordResetStories::storyVerifyMasterPasswordResetCode(
            [&calls](std::exception_ptr error) {
                calls << QStringLiteral("onError ") +
                             QString::fromStdString(error ? proapitest::errorClassName(error) : std::string("none"));
            },
            [&calls] { calls << QStringLiteral("onSuccess"); },
            []() -> QCoro::Task<std::optional<QString>> { co_return kResetPassword; },
            [&calls] { calls << QStringLiteral("onOpenVault"); }, QStringLiteral("code-123"), kVaultIndex));
        return calls;
    }

    std::unique_ptr<testsupport::FakeProShamir> shamir;
    Base64KeyPair keysOfB = TessarynCryptographyV2::generateEncryptionKeyPair();
    Base64KeyPair keysOfA = TessarynCryptographyV2::generateEncryptionKeyPair();
};

}  // namespace

TEST_F(ProPasswordBackupsOwedTest, AChangeKilledBeforeItsBackupsSendsThemAtTheNextUnlockAndAResetWorks) {
    // B's program, killed once the server stored the vault under the new password.
    testsupport::CrashChild child(QStringLiteral(TESSARYN_CRASH_CHILD_ENGINE), qEnvironmentVariable("XDG_DATA_HOME"),
                                  QCoreApplication::applicationName(), pro->serverUrl(),
                                  QStringLiteral("pro-change-password"), {kMasterPassword, kChangedPassword});
    pro->http().injectFault("POST", testsupport::FakeProServer::pathOf(QStringLiteral("update-vault-data")),
                            FakeReply::noAnswer(), testsupport::FaultTiming::afterEffect);
    child.start();
    ASSERT_TRUE(child.waitForMarker(QStringLiteral("unlocked"))) << child.otherOutput().join(u'\n').toStdString();
    testsupport::spinUntil([this] { return pro->countOf(QStringLiteral("update-vault-data")) == 1; });
    child.kill();
    child.waitForExit();
    ASSERT_TRUE(child.crashed());
    ASSERT_TRUE(rawOpen(pro->state().encryptedData.toUtf8(), kChangedPassword.toUtf8()));
    EXPECT_EQ(pro->countOf(QStringLiteral("backup-password")), 0u);
    expectCopiesOf(kMasterPassword);

    // B starts again (its settings read anew) and opens with the new password.
    SimpleStorage::forgetCachedMap();
    pro->state().account.masterPassword = kChangedPassword;
    engine->proApi()->setMasterPassword(kChangedPassword);
    EXPECT_TRUE(openOnline().empty());

    EXPECT_EQ(pro->countOf(QStringLiteral("backup-password")), 1u);
    expectCopiesOf(kChangedPassword);
    EXPECT_FALSE(owedOnDisk());
    EXPECT_FALSE(engine->passwordBackupsOwed());

    // Forgotten on B: the reset with the e-mailed code opens the vault under a new password.
    wait(engine->lock());
    EXPECT_EQ(resetOnB(), (QStringList{QStringLiteral("onSuccess"), QStringLiteral("onOpenVault")}));
    EXPECT_TRUE(rawOpen(pro->state().encryptedData.toUtf8(), kResetPassword.toUtf8()));
    expectCopiesOf(kResetPassword);
    EXPECT_FALSE(owedOnDisk());
    EXPECT_FALSE(loadingStateNotifier().value().shown);
    for (const QString& line : m_reporter->logs) {
        EXPECT_FALSE(line.contains(kChangedPassword) || line.contains(kResetPassword)) << line.toStdString();
    }
}

// B stays open, its copies refused at the change and the connection then lost:
// the change is made (the password in force is the new one), and the copies
// go with the next synchronisation that reaches the server, the one run when
// the network comes back included.
TEST_F(ProPasswordBackupsOwedTest, BackupsRefusedAtTheChangeGoWithTheNextSynchronisation) {
    struct Case {
        const char* name;
        FakeReply fault;
        int times;
        bool onlyIfNeeded;
    };
    const std::vector<Case> cases = {
        {"server error, then a full synchronisation", FakeReply::json(500, Json{{"error", "boom"}}), 1, false},
        {"connection lost, then the network back", FakeReply::dropConnection(), 1, true},
    };
    QString password = kMasterPassword;
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString newPassword = kChangedPassword + QString::number(++round);
        engine->proApi()->setMasterPassword(password);
        EXPECT_TRUE(openOnline().empty());
        const std::size_t sentBefore = pro->countOf(QStringLiteral("backup-password"));
        pro->http().injectFault("POST", testsupport::FakeProServer::pathOf(QStringLiteral("backup-password")), c.fault,
                                testsupport::FaultTiming::beforeEffect, c.times);

        EXPECT_EQ(proapitest::outcomeOf(engine->updateMasterPassword(newPassword)), "ok");
        pro->state().account.masterPassword = newPassword;
        EXPECT_TRUE(rawOpen(pro->state().encryptedData.toUtf8(), newPassword.toUtf8()));
        expectCopiesOf(password);
        EXPECT_TRUE(engine->passwordBackupsOwed());
        EXPECT_TRUE(owedOnDisk());

        wait(engine->launchFullSynchro(c.onlyIfNeeded));
        expectCopiesOf(newPassword);
        EXPECT_FALSE(engine->passwordBackupsOwed());
        EXPECT_FALSE(owedOnDisk());
        // Sent once: the next synchronisation sends none.
        const std::size_t sent = pro->countOf(QStringLiteral("backup-password"));
        wait(engine->launchFullSynchro());
        EXPECT_EQ(pro->countOf(QStringLiteral("backup-password")), sent);
        EXPECT_EQ(sent, sentBefore + static_cast<std::size_t>(c.times) + 1);
        wait(engine->lock());
        password = newPassword;
    }
}
