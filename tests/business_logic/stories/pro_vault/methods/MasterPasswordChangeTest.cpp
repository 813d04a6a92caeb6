// Changing a Pro vault's master password and getting it back from this
// device's backup, against the fake Pro server: what the server stores is
// opened here with libsodium's own calls.

#include "business_logic/stories/pro_vault/ProVaultEngineTestFixture.h"

#include "business_logic/business_state/exceptions/BackupExceptions.h"
#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/platform_and_web_services/local_filesystem/ProDevicePasswordBackupKeyPairPersistor.h"
#include "business_logic/stories/pro_vault/ProSynchroHooks.h"

#include "business_logic/stories/pro_vault/ProSynchroTestEvents.h"
#include "support/FakeProShamir.h"
#include "support/RawSodiumFormats.h"

#include <QFile>
#include <QStandardPaths>

#include <sodium.h>

using namespace proenginetest;
using testsupport::FakeReply;
using testsupport::rawsodium::rawBase64Decode;
using testsupport::rawsodium::rawOpen;

namespace {

const QString kChangedMasterPassword = QStringLiteral("n\u00e9w horse battery staple");

std::optional<QByteArray> changeRawUnseal(const QString& sealedBase64, const Base64KeyPair& keyPair) {
    return testsupport::rawsodium::rawOpenSealedBox(sealedBase64.toLatin1(), rawBase64Decode(keyPair.publicKey.toLatin1()),
                                                    rawBase64Decode(keyPair.privateKey.toLatin1()));
}

class MasterPasswordChangeTest : public ProEngineTest {
protected:
    void SetUp() override {
        ProEngineTest::SetUp();
        ProSynchroHooks::reset();
        shamir = std::make_unique<testsupport::FakeProShamir>(*pro);
        RawProVaultContent content = proContentOf({proAccount(QStringLiteral("1"), QStringLiteral("p1"))});
        content.lastElementIndex = 1;
        content.devicePasswordBackupPublicKeyList = {{QStringLiteral("device-alice-1"), backupKeys.publicKey},
                                                     {QStringLiteral("device-alice-2"), otherKeys.publicKey}};
        unlockEngine(std::move(content));
        wait(ProDevicePasswordBackupKeyPairPersistor::set(kVaultIndex, backupKeys));
        engine->lastUpdatedAt = pro->state().lastUpdatedAt;
        pro->state().sharingPublicKey = engine->rawProVaultContent().sharingKeyPair.publicKey;
        pro->state().signingPublicKey = engine->rawProVaultContent().signingKeyPair->publicKey;
        pro->state().devices = Json::array({changeDevice("device-alice-1"), changeDevice("device-alice-2")});
    }

    static Json changeDevice(const char* id) {
        return Json{{"deviceId", id},         {"deviceName", "Alice's device"}, {"createdAt", "2024-01-02T03:04:05.000Z"},
                    {"osFamily", "linux"},    {"osNameAndVersion", "Debian 12"}, {"appVersion", "1.0.0"}};
    }

    void TearDown() override {
        testsupport::drainEvents();
        ProSynchroHooks::reset();
        shamir.reset();
        ProEngineTest::TearDown();
    }

    std::optional<RawProVaultContent> storedContentUnder(const QString& password) const {
        const std::optional<QByteArray> clear = rawOpen(pro->state().encryptedData.toUtf8(), password.toUtf8());
        if (!clear) return std::nullopt;
        return RawProVaultContent::fromJson(parseJson(clear->toStdString()));
    }

    // The server holds newer data under the old password: the engine's
    // content with one more account, under a stamp the engine does not know.
    void serverHoldsNewer() {
        RawProVaultContent newer = engine->rawProVaultContent();
        newer.internetAccountList.push_back(proAccount(QStringLiteral("9"), QStringLiteral("p9")));
        newer.lastElementIndex = 9;
        pro->state().encryptedData = wait(TessarynCryptographyV2::encryptWithPassword(
            QString::fromStdString(newer.toJson().dump()), kMasterPassword, true));
        pro->state().lastUpdatedAt = QStringLiteral("2024-05-05T05:05:05.000Z");
    }

    QString heldPassword() const { return QString::fromUtf8(engine->proApi()->masterPassword()->view()); }

    std::unique_ptr<testsupport::FakeProShamir> shamir;
    Base64KeyPair backupKeys = TessarynCryptographyV2::generateEncryptionKeyPair();
    Base64KeyPair otherKeys = TessarynCryptographyV2::generateEncryptionKeyPair();
};

}  // namespace

// The content goes up under the new password, the client switches to it (the
// server's password challenge, once it knows the new password, accepts the
// client), each device's backup opens to the new password, and the Shamir
// configurations are checked again at once.
TEST_F(MasterPasswordChangeTest, UploadsUnderTheNewPasswordThenBacksItUp) {
    wait(engine->updateMasterPassword(kChangedMasterPassword));

    EXPECT_FALSE(storedContentUnder(kMasterPassword));
    const std::optional<RawProVaultContent> stored = storedContentUnder(kChangedMasterPassword);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->internetAccountList.size(), 1u);
    EXPECT_EQ(engine->lastUpdatedAt, pro->state().lastUpdatedAt);
    EXPECT_EQ(heldPassword(), kChangedMasterPassword);
    pro->state().account.masterPassword = kChangedMasterPassword;
    wait(engine->proApi()->fullReauth());

    ASSERT_EQ(pro->state().passwordBackups.size(), 2u);
    const Json& first = pro->state().passwordBackups[0];
    EXPECT_EQ(first.at("deviceId").get<std::string>(), "device-alice-1");
    EXPECT_EQ(changeRawUnseal(QString::fromStdString(first.at("encryptedPassword").get<std::string>()), backupKeys),
              kChangedMasterPassword.toUtf8());
    EXPECT_EQ(changeRawUnseal(QString::fromStdString(pro->state().passwordBackups[1].at("encryptedPassword").get<std::string>()),
                              otherKeys),
              kChangedMasterPassword.toUtf8());
    EXPECT_EQ(pro->countOf(QStringLiteral("get-shamir-configs")), 1u);
    EXPECT_TRUE(m_reporter->reports.empty());
}

// A revoked device and one the company deactivated (no longer listed as
// authorised) keep their keys in the content: the new password is sealed for
// the devices still authorised only, this one and the other listed one.
TEST_F(MasterPasswordChangeTest, TheNewPasswordIsSealedOnlyForDevicesStillAuthorised) {
    const Base64KeyPair revokedKeys = TessarynCryptographyV2::generateEncryptionKeyPair();
    const Base64KeyPair deactivatedKeys = TessarynCryptographyV2::generateEncryptionKeyPair();
    engine->rawProVaultContent().devicePasswordBackupPublicKeyList.push_back(
        {QStringLiteral("device-alice-3"), revokedKeys.publicKey});
    engine->rawProVaultContent().devicePasswordBackupPublicKeyList.push_back(
        {QStringLiteral("device-alice-4"), deactivatedKeys.publicKey});
    pro->state().devices.push_back(changeDevice("device-alice-3"));
    wait(engine->revokeDeviceAuthenticated(QStringLiteral("device-alice-3")));

    wait(engine->updateMasterPassword(kChangedMasterPassword));

    const Json& backups = pro->state().passwordBackups;
    ASSERT_EQ(backups.size(), 2u);
    EXPECT_EQ(backups[0].at("deviceId").get<std::string>(), "device-alice-1");
    EXPECT_EQ(backups[1].at("deviceId").get<std::string>(), "device-alice-2");
    EXPECT_EQ(changeRawUnseal(QString::fromStdString(backups[1].at("encryptedPassword").get<std::string>()), otherKeys),
              kChangedMasterPassword.toUtf8());
    EXPECT_EQ(pro->countOf(QStringLiteral("get-authorized-devices")), 1u);
    EXPECT_TRUE(m_reporter->logs.contains(
        QStringLiteral("ProVaultOrchestrator.registerPasswordBackups: 2 keys of devices no longer authorised left out")));

    // This device's own copy goes even when the list does not name it; with
    // no other device's key the list is not asked.
    pro->state().devices = Json::array();
    wait(engine->registerPasswordBackups());
    ASSERT_EQ(pro->state().passwordBackups.size(), 1u);
    EXPECT_EQ(pro->state().passwordBackups[0].at("deviceId").get<std::string>(), "device-alice-1");
    engine->rawProVaultContent().devicePasswordBackupPublicKeyList.resize(1);
    wait(engine->registerPasswordBackups());
    EXPECT_EQ(pro->countOf(QStringLiteral("get-authorized-devices")), 2u);
    EXPECT_EQ(pro->state().passwordBackups.size(), 1u);
}

// Queued creations go up through a synchronisation first, under the old
// password; the change then uploads the content that holds them.
TEST_F(MasterPasswordChangeTest, QueuedEditsAreFlushedFirstAndNoneIsLost) {
    engine->eventQueue = {synchroCreation(QStringLiteral("2"), QStringLiteral("Bank"))};
    engine->rawProVaultContent().lastElementIndex = 2;

    wait(engine->updateMasterPassword(kChangedMasterPassword));

    EXPECT_TRUE(engine->eventQueue.empty());
    EXPECT_EQ(pro->countOf(QStringLiteral("update-vault-data")), 2u);
    const std::optional<RawProVaultContent> stored = storedContentUnder(kChangedMasterPassword);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->internetAccountList.size(), 2u);
}

// Newer data on the server: the content is reloaded with the old password and
// uploaded again under the new one, holding the other device's account.
TEST_F(MasterPasswordChangeTest, OutdatedOnceReloadsAndUploadsTheFreshContent) {
    serverHoldsNewer();

    wait(engine->updateMasterPassword(kChangedMasterPassword));

    EXPECT_EQ(pro->countOf(QStringLiteral("get-vault-data")), 1u);
    const std::optional<RawProVaultContent> stored = storedContentUnder(kChangedMasterPassword);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->internetAccountList.size(), 2u);
    EXPECT_EQ(engine->rawProVaultContent().internetAccountList.size(), 2u);
    EXPECT_EQ(heldPassword(), kChangedMasterPassword);
    pro->state().account.masterPassword = kChangedMasterPassword;
    wait(engine->proApi()->fullReauth());
    EXPECT_EQ(pro->countOf(QStringLiteral("backup-password")), 1u);
}

// A server that always holds newer data: three reloads, then the change gives
// up with the old password still in use.
TEST_F(MasterPasswordChangeTest, OutdatedEveryTimeGivesUpAfterThreeReloads) {
    serverHoldsNewer();
    pro->reply(QStringLiteral("update-vault-data"), FakeReply::json(200, Json{{"error", "outdated"}}));

    EXPECT_EQ(proapitest::outcomeOf(engine->updateMasterPassword(kChangedMasterPassword)), "OutdatedDataException");

    EXPECT_EQ(pro->countOf(QStringLiteral("update-vault-data")), 4u);
    EXPECT_EQ(pro->countOf(QStringLiteral("get-vault-data")), 3u);
    EXPECT_EQ(heldPassword(), kMasterPassword);
    EXPECT_EQ(pro->countOf(QStringLiteral("backup-password")), 0u);
}

// A failing flush or upload leaves the server's data and the client's
// password as they were, and is raised.
TEST_F(MasterPasswordChangeTest, AFailedUploadKeepsTheOldPassword) {
    struct Case {
        const char* name;
        bool withQueue;
        const char* expected;
    };
    for (const Case& c : {Case{"queue flush failing", true, "UnexpectedApiResult"},
                          Case{"upload failing", false, "UnexpectedApiResult"}}) {
        SCOPED_TRACE(c.name);
        engine->eventQueue.clear();
        if (c.withQueue) engine->eventQueue = {synchroCreation(QStringLiteral("2"), QStringLiteral("Bank"))};
        pro->reply(QStringLiteral("update-vault-data"), FakeReply::json(400, Json{{"error", "bad_request"}}));
        EXPECT_EQ(proapitest::outcomeOf(engine->updateMasterPassword(kChangedMasterPassword)), c.expected);
        EXPECT_EQ(heldPassword(), kMasterPassword);
        EXPECT_EQ(pro->countOf(QStringLiteral("backup-password")), 0u);
    }
}

// The copy sealed to this device comes back through the reset code (with the
// device-challenge round) and the client holds it; the server's refusals
// arrive as their own exceptions; without a stored key pair no code is spent.
TEST_F(MasterPasswordChangeTest, RetrievesThePasswordFromThisDevicesBackup) {
    wait(engine->lock());
    ASSERT_TRUE(QFile::remove(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/v6-") +
                              ProDevicePasswordBackupKeyPairPersistor::fileName(kVaultIndex)));
    EXPECT_EQ(proapitest::outcomeOf(
                  engine->retrieveMasterPasswordFromBackup(MasterPasswordResetWithToken{QStringLiteral("code-123")})),
              "MissingProDeviceKeyPairException");
    EXPECT_EQ(pro->countOf(QStringLiteral("get-password-backup")), 0u);

    wait(ProDevicePasswordBackupKeyPairPersistor::set(kVaultIndex, backupKeys));
    pro->state().resetToken = QStringLiteral("code-123");
    pro->state().encryptedPasswordBackup = TessarynCryptographyV2::encryptWithPublicKey(kMasterPassword, backupKeys.publicKey);

    const int signaturesBefore = pro->state().acceptedDeviceSignatures;
    wait(engine->retrieveMasterPasswordFromBackup(MasterPasswordResetWithToken{QStringLiteral("code-123")}));
    EXPECT_EQ(heldPassword(), kMasterPassword);
    EXPECT_EQ(pro->state().acceptedDeviceSignatures, signaturesBefore + 1);
    const std::vector<Json> bodies = pro->bodiesOf(QStringLiteral("get-password-backup"));
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[1].at("resetToken").get<std::string>(), "code-123");

    pro->state().resetToken.reset();
    wait(engine->retrieveMasterPasswordFromBackup(MasterPasswordResetWithSSO{QStringLiteral("openid-session")}));
    EXPECT_EQ(pro->bodiesOf(QStringLiteral("get-password-backup")).back().at("openidSession").get<std::string>(),
              "openid-session");

    struct Case {
        const char* name;
        FakeReply reply;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"not yet authorised", FakeReply::json(403, Json{{"error", "not_admin_authorized"}}),
         "PasswordResetRequestNotYetAuthorizedException"},
        {"no request", FakeReply::json(403, Json{{"error", "no_request"}}), "PasswordResetRequestNotFoundException"},
        {"bad code", FakeReply::json(403, Json{{"error", "bad_token"}}), "PasswordResetRequestBadTokenException"},
        {"expired code", FakeReply::json(403, Json{{"error", "expired"}}), "PasswordResetRequestExpiredTokenException"},
        {"no such server", FakeReply::json(404, Json::object()), "ProServerNotFoundException"},
        {"a backup that does not open", FakeReply::json(200, Json{{"encryptedPasswordBackup", "AAAA"}}),
         "CryptoInputError"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pro->reply(QStringLiteral("get-password-backup"), c.reply);
        EXPECT_EQ(proapitest::outcomeOf(
                      engine->retrieveMasterPasswordFromBackup(MasterPasswordResetWithToken{QStringLiteral("x")})),
                  c.expected);
    }

}
