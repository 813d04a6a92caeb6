// Opening a Pro vault with its server: revocations, shared vaults that do not
// open, this device's password backup, public keys, stored delays.

#include "business_logic/stories/pro_vault/ProUnlockTestFixture.h"

#include "business_logic/business_state/exceptions/AuthenticationExceptions.h"
#include "business_logic/business_state/exceptions/CryptoExceptions.h"
#include "business_logic/platform_and_web_services/local_filesystem/ProDevicePasswordBackupKeyPairPersistor.h"
#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/PreferencePersistors.h"
#include "business_logic/platform_and_web_services/local_filesystem/TessarynFiles.h"
#include "business_logic/stories/offline/HasOfflineCache.h"
#include "business_logic/stories/offline/ProVaultOfflineCache.h"
#include "business_logic/stories/shared_vault/pro_shared_vault/ProSharedVaultOrchestrator.h"

using namespace proenginetest;
using testsupport::FakeReply;

namespace {

const QString kThisDevice = QStringLiteral("device-alice-1");

std::vector<QString> proUnlockDeviceIds(const RawProVaultContent& content) {
    std::vector<QString> ids;
    for (const DevicePasswordBackupPublicKey& key : content.devicePasswordBackupPublicKeyList) ids.push_back(key.deviceId);
    return ids;
}

class ProOnlineUnlockTest : public ProUnlockTest {
protected:
    void SetUp() override {
        ProUnlockTest::SetUp();
        content = proContentOf({proAccount(QStringLiteral("1"), QStringLiteral("p1"))});
        content.lastElementIndex = 1;
        serverHolds(content);
    }

    RawProVaultContent content;
};

TEST_F(ProOnlineUnlockTest, OpensWithTheServerDataAndStoresItsDelaysAndCache) {
    pro->state().defaultAutolockDelay = 300;
    pro->state().maxAutolockDelay = 3600;
    pro->state().allowedToExport = false;
    const std::vector<std::exception_ptr> warnings = openOnline();

    EXPECT_TRUE(warnings.empty());
    ASSERT_TRUE(engine->unlockedState());
    EXPECT_EQ(engine->rawProVaultContent().internetAccountList.size(), 1u);
    EXPECT_EQ(engine->lastUpdatedAt, pro->state().lastUpdatedAt);
    EXPECT_FALSE(engine->allowedToExport);
    EXPECT_EQ(wait(ServerDefaultLockDelayPersistor::get(kVaultIndex)), 300);
    EXPECT_EQ(wait(ServerMaxLockDelayPersistor::get(kVaultIndex)), 3600);
    EXPECT_TRUE(wait(hasOfflineCache(kVaultIndex)));
    EXPECT_GE(bridgeCalls(), 1);
}

TEST_F(ProOnlineUnlockTest, RevocationsCleanUpAndRaise) {
    struct Row {
        const char* error;
        const char* raised;
        bool vaultKept;
    };
    for (const Row& row : {Row{"revoked_by_admin", "RevokedByAdminException", true},
                           Row{"revoked", "ProDeviceRevokedException", false}}) {
        SCOPED_TRACE(row.error);
        wait(ProVaultOfflineCache::updateFullOfflineCache(true, true, QStringLiteral("s"), QStringLiteral("x"), {},
                                                          kVaultIndex));
        pro->reply(QStringLiteral("get-vault-data"), FakeReply::json(200, Json{{"error", row.error}}));
        EXPECT_EQ(proapitest::outcomeOf(engine->initVaultData(true)), row.raised);
        EXPECT_FALSE(wait(hasOfflineCache(kVaultIndex)));
        EXPECT_EQ(vaultListOrchestrator().proVaultOrchestrators.count(kVaultIndex), row.vaultKept ? 1u : 0u);
        EXPECT_EQ(vaultListOrchestrator().rawVaultList().proVaultList.size(), row.vaultKept ? 1u : 0u);
        EXPECT_FALSE(engine->unlockedState());
    }
}

TEST_F(ProOnlineUnlockTest, SharedVaultsThatDoNotOpenAreListedOrLeft) {
    addSharedVault(12, ProUnlockSharedKind::opens, content.sharingKeyPair);
    addSharedVault(13, ProUnlockSharedKind::badKey, content.sharingKeyPair);
    addSharedVault(14, ProUnlockSharedKind::badContent, content.sharingKeyPair);
    addSharedVault(15, ProUnlockSharedKind::opens, content.sharingKeyPair);

    const std::vector<std::exception_ptr> warnings = openOnline();

    EXPECT_EQ(proUnlockErrorNames(warnings), std::vector<std::string>{"SharedVaultSecretKeyDecryptionError"});
    std::vector<int64_t> open;
    for (const auto& [id, vault] : engine->sharedVaults) open.push_back(id);
    EXPECT_EQ(open, (std::vector<int64_t>{12, 15}));
    // The main vault's account and one of each open shared vault.
    EXPECT_EQ(engine->unlockedState()->internetAccounts.size(), 3u);
    // The undecryptable one is left on the server and dropped from the cache.
    EXPECT_TRUE(recipientOfMe(13));
    EXPECT_FALSE(recipientOfMe(14));
    std::vector<int64_t> cached;
    const std::optional<RawProVaultOfflineCacheContent> cache = wait(ProVaultOfflineCache::readOfflineCache(kVaultIndex));
    for (const ProSharedVaultRemoteData& entry : cache->sharedVaults) {
        cached.push_back(entry.id);
    }
    EXPECT_EQ(cached, (std::vector<int64_t>{12, 13, 15}));
    bool reported = false;
    for (const auto& report : m_reporter->reports) {
        if (report.context == QStringLiteral("ProSynchro.initVaultData") &&
            proapitest::errorClassName(report.error) == "UnableToDecryptProSharedVaultException") {
            reported = true;
        }
    }
    EXPECT_TRUE(reported);
}

TEST_F(ProOnlineUnlockTest, NeededBackupSendsThisDeviceCopyThatItsStoredKeyOpens) {
    pro->state().needsPasswordBackup = true;
    EXPECT_TRUE(openOnline().empty());

    ASSERT_EQ(pro->countOf(QStringLiteral("backup-password")), 1u);
    const Json& backups = pro->state().passwordBackups;
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(backups[0].at("deviceId").get<std::string>(), kThisDevice.toStdString());
    const std::optional<Base64KeyPair> stored = wait(ProDevicePasswordBackupKeyPairPersistor::get(kVaultIndex));
    ASSERT_TRUE(stored);
    EXPECT_EQ(TessarynCryptographyV2::decryptWithPrivateKey(
                  QString::fromStdString(backups[0].at("encryptedPassword").get<std::string>()), *stored),
              kMasterPassword);
    // The server's content names the stored key.
    const RawProVaultContent uploaded = serverContent();
    ASSERT_FALSE(uploaded.devicePasswordBackupPublicKeyList.empty());
    EXPECT_EQ(uploaded.devicePasswordBackupPublicKeyList.back().deviceId, kThisDevice);
    EXPECT_EQ(uploaded.devicePasswordBackupPublicKeyList.back().publicKey, stored->publicKey);
}

TEST_F(ProOnlineUnlockTest, FailingBackupLeavesTheVaultOpenWithOneWarning) {
    pro->state().needsPasswordBackup = true;
    pro->reply(QStringLiteral("backup-password"), FakeReply::status(500));
    const std::vector<std::exception_ptr> warnings = openOnline();
    EXPECT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(engine->unlockedState());
}

TEST_F(ProOnlineUnlockTest, MismatchedBackupKeyIsRegisteredAgain) {
    // The content names a key of this device whose private half is not here.
    const std::vector<std::exception_ptr> warnings = openOnline();
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(pro->countOf(QStringLiteral("backup-password")), 1u);
    wait(engine->lock());

    // Now in step: a second unlock registers nothing.
    engine->proApi()->setMasterPassword(kMasterPassword);
    openOnline();
    EXPECT_EQ(pro->countOf(QStringLiteral("backup-password")), 1u);
}

TEST_F(ProOnlineUnlockTest, PublicKeyMismatchesAreListedWithoutFlags) {
    // This device's backup key in step: no upload, so only the unlock's own check runs.
    const Base64KeyPair backupKey = TessarynCryptographyV2::generateEncryptionKeyPair();
    wait(ProDevicePasswordBackupKeyPairPersistor::set(kVaultIndex, backupKey));
    content.devicePasswordBackupPublicKeyList = {{kThisDevice, backupKey.publicKey}};
    serverHolds(content);
    pro->state().sharingPublicKey = QStringLiteral("someone-else");
    const std::vector<std::exception_ptr> warnings = openOnline();
    std::vector<std::string> names = proUnlockErrorNames(warnings);
    EXPECT_NE(std::find(names.begin(), names.end(), "SharingPublicKeyMismatchException"), names.end());
    EXPECT_FALSE(engine->sharingPublicKeyChanged.value());
}

TEST_F(ProOnlineUnlockTest, DataUnderAnotherPasswordIsAWrongPasswordAndChangesNothing) {
    pro->state().encryptedData = wait(TessarynCryptographyV2::encryptWithPassword(
        QString::fromStdString(compactJson(content.toJson())), QStringLiteral("another password"), true));
    EXPECT_EQ(proapitest::outcomeOf(engine->initVaultData(true)), "WrongMasterPasswordException");
    EXPECT_FALSE(engine->unlockedState());
    EXPECT_FALSE(engine->hasRawProVaultContent());
    EXPECT_FALSE(wait(hasOfflineCache(kVaultIndex)));
}

TEST_F(ProOnlineUnlockTest, BadServerDataIsATypedErrorThatChangesNothing) {
    const QString good = pro->state().encryptedData;
    QStringList costly = good.split(u'-');
    costly[3] = QStringLiteral("68719476736");  // 64 GiB of memory asked for the derivation
    struct Row {
        const char* name;
        std::optional<FakeReply> answer;
        QString encryptedData;
        const char* raised;
    };
    const std::vector<Row> rows = {
        {"Argon2 costs out of bounds", std::nullopt, costly.join(u'-'), "WrongMasterPasswordException"},
        {"not a password text", std::nullopt, QStringLiteral("formatK002-abc"), nullptr},
        // Last: the scripted answer stays.
        {"an answer of the wrong shape", FakeReply::json(200, Json{{"encryptedData", 12}, {"lastUpdatedAt", "s"}}), good,
         nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.answer) pro->reply(QStringLiteral("get-vault-data"), *row.answer);
        pro->state().encryptedData = row.encryptedData;
        const std::string outcome = proapitest::outcomeOf(engine->initVaultData(true));
        if (row.raised) {
            EXPECT_EQ(outcome, row.raised);
        }
        EXPECT_NE(outcome, "ok");
        EXPECT_FALSE(engine->hasRawProVaultContent());
        EXPECT_FALSE(wait(hasOfflineCache(kVaultIndex)));
    }
}

// ---- this device's backup key --------------------------------------------------------

class ProDeviceBackupKeyTest : public ProUnlockTest {};

TEST_F(ProDeviceBackupKeyTest, NewKeyGoesLastAfterTheOtherDevicesInOrder) {
    RawProVaultContent local = proContentOf({});
    local.devicePasswordBackupPublicKeyList = {{QStringLiteral("device-b"), QStringLiteral("key-b")},
                                               {kThisDevice, QStringLiteral("old-key")},
                                               {QStringLiteral("device-c"), QStringLiteral("key-c")}};
    serverHolds(local);
    unlockEngine(local);
    engine->lastUpdatedAt = pro->state().lastUpdatedAt;

    wait(engine->registerPasswordBackupForCurrentDevice());

    EXPECT_EQ(proUnlockDeviceIds(serverContent()),
              (std::vector<QString>{QStringLiteral("device-b"), QStringLiteral("device-c"), kThisDevice}));
    EXPECT_EQ(pro->state().passwordBackups.size(), 1u);
    EXPECT_FALSE(wait(engine->hasMismatchedPublicPasswordBackupKey()));
}

// Another device changed the vault meanwhile: the upload of the new key meets
// "outdated", and the replay over the server's newer content carries the key
// (it is in the content, not in the queue). The vault reopened offline from
// the cache that replay wrote still names the key this device holds.
TEST_F(ProDeviceBackupKeyTest, ANewKeyThatMeetsNewerDataIsReplayedAndSurvivesAnOfflineReopen) {
    RawProVaultContent local = proContentOf({});
    local.devicePasswordBackupPublicKeyList = {{QStringLiteral("device-b"), QStringLiteral("key-b")},
                                               {kThisDevice, QStringLiteral("old-key")}};
    unlockEngine(local);
    engine->lastUpdatedAt = QStringLiteral("stale");
    RawProVaultContent newer = local;
    newer.internetAccountList = {proAccount(QStringLiteral("1"), QStringLiteral("theirs"))};
    newer.lastElementIndex = 1;
    serverHolds(newer);

    wait(engine->registerPasswordBackupForCurrentDevice());

    const std::optional<Base64KeyPair> stored = wait(ProDevicePasswordBackupKeyPairPersistor::get(kVaultIndex));
    ASSERT_TRUE(stored.has_value());
    const std::vector<DevicePasswordBackupPublicKey> expected = {{QStringLiteral("device-b"), QStringLiteral("key-b")},
                                                                 {kThisDevice, stored->publicKey}};
    EXPECT_EQ(pro->countOf(QStringLiteral("update-vault-data")), 2u);
    const RawProVaultContent onServer = serverContent();
    EXPECT_EQ(onServer.devicePasswordBackupPublicKeyList, expected);
    EXPECT_EQ(onServer.internetAccountList.size(), 1u) << "the other device's change is kept";
    EXPECT_EQ(engine->rawProVaultContent().devicePasswordBackupPublicKeyList, expected);
    EXPECT_FALSE(wait(engine->hasMismatchedPublicPasswordBackupKey()));

    wait(engine->lock());
    const std::optional<RawProVaultOfflineCacheContent> cache = wait(ProVaultOfflineCache::readOfflineCache(kVaultIndex));
    ASSERT_TRUE(cache.has_value());
    engine->proApi()->setMasterPassword(kMasterPassword);
    const std::size_t requestsBefore = pro->http().requests().size();
    wait(engine->initVaultDataOffline(*cache));
    EXPECT_EQ(pro->http().requests().size(), requestsBefore);
    EXPECT_EQ(engine->rawProVaultContent().devicePasswordBackupPublicKeyList, expected);
    EXPECT_FALSE(wait(engine->hasMismatchedPublicPasswordBackupKey()));
}

TEST_F(ProDeviceBackupKeyTest, MismatchCases) {
    const Base64KeyPair stored = TessarynCryptographyV2::generateEncryptionKeyPair();
    struct Row {
        const char* name;
        bool hasEntry;
        bool hasFile;
        bool sameKey;
        bool mismatched;
    };
    const Row rows[] = {
        {"no entry for this device", false, true, true, true},
        {"no key file", true, false, true, true},
        {"another public key", true, true, false, true},
        {"the stored key", true, true, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TessarynFiles::deleteAllFilesStartingWith(ProDevicePasswordBackupKeyPairPersistor::fileName(kVaultIndex));
        if (row.hasFile) wait(ProDevicePasswordBackupKeyPairPersistor::set(kVaultIndex, stored));
        RawProVaultContent local = proContentOf({});
        local.devicePasswordBackupPublicKeyList = {{QStringLiteral("device-b"), stored.publicKey}};
        if (row.hasEntry) {
            local.devicePasswordBackupPublicKeyList.push_back(
                {kThisDevice, row.sameKey ? stored.publicKey : TessarynCryptographyV2::generateEncryptionKeyPair().publicKey});
        }
        engine->setRawProVaultContent(local);
        EXPECT_EQ(wait(engine->hasMismatchedPublicPasswordBackupKey()), row.mismatched);
    }
}

// ---- leaving a shared vault -------------------------------------------------------------

TEST_F(ProDeviceBackupKeyTest, LeavingFindsTheOwnRecipientByTrimmedCaseInsensitiveAddress) {
    const RawProVaultContent local = proContentOf({});
    unlockEngine(local);
    const ProSharedVaultRemoteData entry = addSharedVault(12, ProUnlockSharedKind::opens, local.sharingKeyPair);
    engine->sharedVaults[12] = ProSharedVaultOrchestrator::fromRemoteData(entry, local.sharingKeyPair);
    wait(ProVaultOfflineCache::updateFullOfflineCache(true, true, QStringLiteral("s"), QStringLiteral("x"), {entry},
                                                      kVaultIndex));
    // A colleague whose address differs only by a sub-address is not the user.
    sharing->state().users.front().email = QStringLiteral(" Alice@Company.Example ");
    sharing->state().users.push_back({2, QStringLiteral("alice+team@company.example"), QStringLiteral("k2")});
    std::vector<testsupport::FakeProSharedVaultRecipient>& recipients = sharing->state().sharedVaults.at(12).recipients;
    std::reverse(recipients.begin(), recipients.end());

    wait(engine->leaveSharedVault(12));

    EXPECT_FALSE(recipientOfMe(12));
    ASSERT_NE(sharing->recipientOf(12, 2), nullptr);
    EXPECT_EQ(engine->sharedVaults.count(12), 0u);
    EXPECT_TRUE(engine->unlockedState()->internetAccounts.empty());
    EXPECT_TRUE(wait(ProVaultOfflineCache::readOfflineCache(kVaultIndex))->sharedVaults.empty());
}

TEST_F(ProDeviceBackupKeyTest, LeavingWithoutTheOwnAddressAmongRecipientsChangesNothing) {
    const RawProVaultContent local = proContentOf({});
    unlockEngine(local);
    const ProSharedVaultRemoteData entry = addSharedVault(12, ProUnlockSharedKind::opens, local.sharingKeyPair);
    engine->sharedVaults[12] = ProSharedVaultOrchestrator::fromRemoteData(entry, local.sharingKeyPair);
    sharing->state().users.front().email = QStringLiteral("alice+team@company.example");

    EXPECT_EQ(proapitest::outcomeOf(engine->leaveSharedVault(12)), "OwnProRecipientNotFoundException");
    EXPECT_TRUE(recipientOfMe(12));
    EXPECT_EQ(engine->sharedVaults.count(12), 1u);
}

}  // namespace
