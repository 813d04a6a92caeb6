// The first upload of a new Pro vault and the password backups, against the
// fake Pro server. What the server stores is opened here with libsodium's own
// calls, written independently of the project's cryptography.

#include "business_logic/stories/pro_vault/ProVaultEngineTestFixture.h"

#include "business_logic/platform_and_web_services/local_filesystem/ProDevicePasswordBackupKeyPairPersistor.h"
#include "business_logic/stories/pro_vault/ServerAutolockDelays.h"

#include <QByteArray>

#include "support/RawSodiumFormats.h"

#include <sodium.h>

using namespace proenginetest;
using testsupport::FakeReply;
using testsupport::rawsodium::rawBase64Decode;
using testsupport::rawsodium::rawOpen;

namespace {

// Opens a sealed box with the pair; none when it does not open.
std::optional<QString> firstUploadOpenSealed(const std::string& sealed, const Base64KeyPair& pair) {
    // A libsodium sealed box is opened with both halves of the recipient's pair, because its nonce
    // is derived from the sender's ephemeral public key and the recipient's public key. Both go in
    // as the base64 text the pair holds.
    const std::optional<QByteArray> clear = testsupport::rawsodium::rawOpenSealed(
        QByteArray::fromStdString(sealed), pair.publicKey.toUtf8(), pair.privateKey.toUtf8());
    // An empty result compares unequal to the expected password, so a box that stays closed fails
    // the caller's EXPECT_EQ instead of being dereferenced.
    if (!clear) return std::nullopt;
    return QString::fromUtf8(*clear);
}

// Puts the fake server in the state of an account that has no vault data yet. The backup key pair
// is created here but not stored for the device, so a test chooses whether the device has one by
// calling storeBackupKeyPair() before setupVirginData().
class ProVaultFirstUploadTest : public ProEngineTest {
protected:
    void SetUp() override {
        ProEngineTest::SetUp();
        // The record of autolock calls is reached through free functions and outlives a fixture,
        // so calls from an earlier test would otherwise show up in the comparisons below.
        resetServerAutolockDelaysCallsForTests();
        // Starts as false so that the first test can see the upload turn it to true.
        pro->state().hasVaultData = false;
        pro->state().allowedOffline = false;
        // The default and the maximum differ on purpose: if they were passed on in the wrong
        // order, the recorded call would read {3600, 300, ...} and not match.
        pro->state().defaultAutolockDelay = 300;
        pro->state().maxAutolockDelay = 3600;
    }

    void storeBackupKeyPair() { wait(ProDevicePasswordBackupKeyPairPersistor::set(kVaultIndex, backupKeyPair)); }

    DeviceChallenge challenge() { return DeviceChallenge{pro->issueDeviceChallenge()}; }

    // GoogleTest builds a new fixture object for each test, so each one gets a fresh pair. The
    // private half stays at hand to open what the server receives.
    Base64KeyPair backupKeyPair = TessarynCryptographyV2::generateEncryptionKeyPair();
};

// Follows one successful set-up from end to end: the request, the blob the server stored, the
// state the engine kept, then the password backup sent for this device.
TEST_F(ProVaultFirstUploadTest, theServerStoresTheEmptyContentUnderThePasswordWithThisDevicesBackupKey) {
    storeBackupKeyPair();
    // A refused upload is thrown, whereas a failed backup comes back as a value in the result;
    // null here means the backup went through as well.
    const std::exception_ptr warning =
        wait(engine->setupVirginData(challenge(), kMasterPassword)).passwordBackupFailure;
    EXPECT_EQ(warning, nullptr);

    // Sent once, with a signature the server accepted, and the answer's session kept.
    EXPECT_EQ(pro->countOf(QStringLiteral("add-new-data")), 1u);
    EXPECT_EQ(pro->state().acceptedDeviceSignatures, 1);
    EXPECT_TRUE(pro->state().hasVaultData);
    // Stops the test before the next line dereferences the session.
    ASSERT_TRUE(engine->proApi()->deviceSession().has_value());
    EXPECT_TRUE(pro->state().deviceSessions.contains(*engine->proApi()->deviceSession()));

    // The stored blob, opened with the known password.
    const QString blob = pro->state().encryptedData;
    const QList<QString> fields = blob.split(u'-');
    // Guards the fixed positions read later: fields 5 and 6 just below, and field 8, the last, in
    // the log check at the end.
    ASSERT_EQ(fields.size(), 9);
    EXPECT_FALSE(fields[5].isEmpty());  // with a password challenge
    EXPECT_FALSE(fields[6].isEmpty());
    const std::optional<QByteArray> clear = rawOpen(blob.toUtf8(), kMasterPassword.toUtf8());
    ASSERT_TRUE(clear.has_value());
    const RawProVaultContent stored = RawProVaultContent::fromJson(parseJson(clear->toStdString()));
    ASSERT_EQ(stored.devicePasswordBackupPublicKeyList.size(), 1u);
    EXPECT_EQ(stored.devicePasswordBackupPublicKeyList[0].deviceId, QStringLiteral("device-alice-1"));
    EXPECT_EQ(stored.devicePasswordBackupPublicKeyList[0].publicKey, backupKeyPair.publicKey);
    EXPECT_TRUE(stored.internetAccountList.empty());
    EXPECT_TRUE(stored.folderList.empty());
    EXPECT_TRUE(stored.passwordHistory.empty());
    // The server holds the public keys in clear beside the blob. They must be the ones inside the
    // encrypted content, or the private keys kept in the vault would not belong to the public keys
    // the server has.
    EXPECT_EQ(stored.sharingKeyPair.publicKey, pro->state().sharingPublicKey);
    ASSERT_TRUE(stored.signingKeyPair.has_value());
    EXPECT_EQ(stored.signingKeyPair->publicKey, pro->state().signingPublicKey);
    // A signature pair: its private key holds its public key.
    const QByteArray signingSecret = rawBase64Decode(stored.signingKeyPair->privateKey.toUtf8());
    // The size must be checked first: the libsodium call below reads a full secret key from the
    // pointer whatever the array really holds, so a shorter value would be read past its end.
    ASSERT_EQ(signingSecret.size(), static_cast<qsizetype>(crypto_sign_SECRETKEYBYTES));
    unsigned char derivedPublic[crypto_sign_PUBLICKEYBYTES];
    // An Ed25519 secret key in libsodium's format is a 32-byte seed followed by the 32-byte public
    // key, and this call extracts that second half.
    crypto_sign_ed25519_sk_to_pk(derivedPublic, reinterpret_cast<const unsigned char*>(signingSecret.constData()));
    // The length is given because raw key bytes may contain a zero, at which a constructor taking
    // just the pointer would stop.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(derivedPublic), sizeof derivedPublic),
              rawBase64Decode(stored.signingKeyPair->publicKey.toUtf8()));
    // Comparing the whole content also covers the fields not looked at one by one: what was
    // uploaded is what the engine now works with.
    EXPECT_EQ(stored, engine->rawProVaultContent());

    // The server's stamp and offline permission kept; export stays refused.
    EXPECT_EQ(engine->lastUpdatedAt, pro->state().lastUpdatedAt);
    EXPECT_FALSE(engine->allowedOffline());
    EXPECT_FALSE(engine->allowedToExport);
    // Equality of the whole vector also proves that there was a single call, with the server's 300
    // as default and 3600 as maximum.
    EXPECT_EQ(serverAutolockDelaysCalls(),
              (std::vector<ServerAutolockDelaysCall>{{300, 3600, kVaultIndex}}));
    EXPECT_TRUE(engine->value()->isUnlocked());
    EXPECT_TRUE(engine->checkPassword(kMasterPassword));

    // One backup, which this device's private key opens into the password.
    const std::vector<Json> bodies = pro->bodiesOf(QStringLiteral("backup-password"));
    ASSERT_EQ(bodies.size(), 1u);
    const Json& backups = bodies[0].at("backups");
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(backups[0].at("deviceId").get<std::string>(), "device-alice-1");
    EXPECT_EQ(firstUploadOpenSealed(backups[0].at("encryptedPassword").get<std::string>(), backupKeyPair),
              kMasterPassword);
    // The blob never reaches a log line or a report.
    for (const auto& report : m_reporter->reports) EXPECT_FALSE(report.message.contains(fields[8]));
}

// Leaves out storeBackupKeyPair(), so the set-up fails on the missing pair before its upload. The
// order matters: uploading first would leave a vault on the server without a backup key for the
// device that created it.
TEST_F(ProVaultFirstUploadTest, withoutTheDevicesBackupKeyNothingIsSent) {
    const std::exception_ptr error = failureOf(engine->setupVirginData(challenge(), kMasterPassword));
    EXPECT_EQ(proapitest::errorClassName(error), "MissingProDeviceKeyPairException");
    EXPECT_EQ(pro->countOf(QStringLiteral("add-new-data")), 0u);
    EXPECT_FALSE(engine->value()->isUnlocked());
    EXPECT_TRUE(engine->checkPassword(kMasterPassword));  // set before the failure, as it stays
}

TEST_F(ProVaultFirstUploadTest, aRefusedUploadRaisesAndLeavesTheVaultLocked) {
    storeBackupKeyPair();
    // From here the fake answers the upload with an error, while the key pair is present, so the
    // failure comes from the server and not from the local check.
    pro->reply(QStringLiteral("add-new-data"), FakeReply::status(500));
    EXPECT_NE(failureOf(engine->setupVirginData(challenge(), kMasterPassword)), nullptr);
    EXPECT_FALSE(engine->value()->isUnlocked());
    // The stamp, the backup and the autolock delays all depend on an accepted upload, so none of
    // them may show a trace after a refusal.
    EXPECT_FALSE(engine->lastUpdatedAt.has_value());
    EXPECT_EQ(pro->countOf(QStringLiteral("backup-password")), 0u);
    EXPECT_TRUE(serverAutolockDelaysCalls().empty());
}

TEST_F(ProVaultFirstUploadTest, aFailedBackupIsReportedAndReturnedOnceTheVaultIsOpen) {
    storeBackupKeyPair();
    // Unlike in the refused upload, the vault data is accepted here and the later backup request
    // is the one that fails.
    pro->reply(QStringLiteral("backup-password"), FakeReply::status(500));
    // The call must return normally: the vault already exists on the server, so throwing would
    // make a usable vault look like a failed set-up.
    const std::exception_ptr warning =
        wait(engine->setupVirginData(challenge(), kMasterPassword)).passwordBackupFailure;
    EXPECT_NE(warning, nullptr);
    EXPECT_TRUE(engine->value()->isUnlocked());
    EXPECT_TRUE(pro->state().hasVaultData);
    // back() on an empty vector is undefined, hence the fatal check.
    ASSERT_FALSE(m_reporter->reports.empty());
    EXPECT_EQ(m_reporter->reports.back().context, QStringLiteral("ProVaultOrchestrator.setupVirginData"));
}

// One request whatever the number of device keys (of devices the server lists
// as authorised); each backup opens with its device's key.
TEST_F(ProVaultFirstUploadTest, registerPasswordBackupsSendsOneRequestForAllDeviceKeys) {
    // This test unlocks an existing vault instead of creating one, so the value chosen in SetUp is
    // reversed.
    pro->state().hasVaultData = true;
    for (const char* id : {"device-0", "device-1", "device-2"}) {
        pro->state().devices.push_back(Json{{"deviceId", id},          {"deviceName", id},
                                            {"createdAt", "2024-01-02T03:04:05.000Z"}, {"osFamily", "linux"},
                                            {"osNameAndVersion", "Debian 12"}, {"appVersion", "1.0.0"}});
    }
    // Zero devices is the edge case: a request is still expected, carrying an empty array.
    for (const int devices : {3, 0}) {
        SCOPED_TRACE(devices);
        RawProVaultContent content = proContentOf({});
        content.devicePasswordBackupPublicKeyList.clear();
        std::vector<Base64KeyPair> pairs;
        for (int i = 0; i < devices; ++i) {
            pairs.push_back(TessarynCryptographyV2::generateEncryptionKeyPair());
            content.devicePasswordBackupPublicKeyList.push_back(
                {QStringLiteral("device-") + QString::number(i), pairs.back().publicKey});
        }
        unlockEngine(std::move(content));
        // Counted after unlocking, so that the difference of one belongs to
        // registerPasswordBackups() alone and the second round is not disturbed by the request of
        // the first.
        const std::size_t before = pro->countOf(QStringLiteral("backup-password"));

        wait(engine->registerPasswordBackups());

        const std::vector<Json> bodies = pro->bodiesOf(QStringLiteral("backup-password"));
        ASSERT_EQ(bodies.size(), before + 1);
        const Json& backups = bodies.back().at("backups");
        // The JSON library reports size 0 for null too, so with zero devices a null would pass the
        // size check that follows.
        ASSERT_TRUE(backups.is_array());
        ASSERT_EQ(backups.size(), static_cast<std::size_t>(devices));
        // Keys were added in the order device-0, device-1, device-2, so position i must name
        // device i and open with pairs[i]; a backup sealed to another device's key would not open.
        for (int i = 0; i < devices; ++i) {
            EXPECT_EQ(backups[i].at("deviceId").get<std::string>(), "device-" + std::to_string(i));
            EXPECT_EQ(firstUploadOpenSealed(backups[i].at("encryptedPassword").get<std::string>(), pairs[i]),
                      kMasterPassword);
        }
    }
}

}  // namespace
