// The Shamir backup of an unlocked Pro vault against the fake Pro server: the
// trusted footprint moved forward and uploaded, the shares made, sealed to
// their holders and sent (opened here with raw libsodium and combined back),
// the hourly gate, a broken chain, and failures that are reported, never raised.

#include "business_logic/stories/pro_vault/ProVaultEngineTestFixture.h"

#include "business_logic/business_state/exceptions/ShamirExceptions.h"
#include "business_logic/stories/pro_vault/ProSynchroHooks.h"
#include "business_logic/stories/pro_vault/methods/ShamirBackupMethods.h"
#include "business_logic/stories/pro_vault/shamir/ShamirSecretSharing.h"

#include "support/FakeProShamir.h"
#include "support/RawSodiumFormats.h"

#include <sodium.h>

using namespace proenginetest;
using testsupport::FakeReply;
using testsupport::rawsodium::rawOpen;

namespace {

struct BackupHolder {
    int64_t vaultId;
    int64_t nbShares;
    QString sharingPublicKey;
    QByteArray sharingSecretKey;
};

BackupHolder backupHolder(int64_t vaultId, int64_t nbShares) {
    BackupHolder holder{vaultId, nbShares, {}, QByteArray(crypto_box_SECRETKEYBYTES, '\0')};
    QByteArray publicKey(crypto_box_PUBLICKEYBYTES, '\0');
    crypto_box_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
                       reinterpret_cast<unsigned char*>(holder.sharingSecretKey.data()));
    holder.sharingPublicKey = QString::fromLatin1(publicKey.toBase64());
    return holder;
}

std::optional<QByteArray> backupRawUnseal(const QString& sealedBase64, const QString& publicKeyBase64,
                                          const QByteArray& secretKey) {
    return testsupport::rawsodium::rawOpenSealedBox(sealedBase64.toLatin1(),
                                                    testsupport::rawsodium::rawBase64Decode(publicKeyBase64.toLatin1()),
                                                    secretKey);
}

// A seed configuration (no previous one) as "get-shamir-configs" lists it.
Json backupSeedConfig(int64_t id, int64_t minShares, const std::vector<BackupHolder>& holders, bool needsUpdate) {
    Json shareholders = Json::array();
    Json holderList = Json::array();
    for (const BackupHolder& h : holders) {
        const std::string signingKey = "signing-key-" + std::to_string(h.vaultId);
        shareholders.push_back(Json{{"vaultId", h.vaultId},
                                    {"vaultBankPublicId", "bank-A"},
                                    {"vaultSigningPubKey", signingKey},
                                    {"nbShares", h.nbShares}});
        holderList.push_back(Json{{"id", h.vaultId},
                                  {"sharingPublicKey", toStd(h.sharingPublicKey)},
                                  {"signingPublicKey", signingKey},
                                  {"nbShares", h.nbShares}});
    }
    const std::string createdAt = "2024-03-01T10:00:00.000Z";
    const Json footprint{{"configId", id},         {"configName", "Config"},
                         {"bankPublicId", "bank-A"}, {"createdAt", createdAt},
                         {"minShares", minShares}, {"supportEmail", "help@bank.example"},
                         {"creatorEmail", "admin@bank.example"}, {"shareholders", shareholders}};
    const Json change{{"previousShamirConfig", nullptr}, {"thisShamirConfig", footprint}};
    return Json{{"id", id},
                {"name", "Config"},
                {"minShares", minShares},
                {"supportEmail", "help@bank.example"},
                {"bankPublicId", "bank-A"},
                {"createdAt", createdAt},
                {"change", compactJson(change)},
                {"changeSignatures", Json::array()},
                {"holders", holderList},
                {"needsUpdate", needsUpdate}};
}

class ShamirBackupEngineTest : public ProEngineTest {
protected:
    void SetUp() override {
        ProEngineTest::SetUp();
        ProSynchroHooks::reset();
        shamir = std::make_unique<testsupport::FakeProShamir>(*pro);
        unlockEngine(proContentOf({proAccount(QStringLiteral("1"), QStringLiteral("p1"))}));
        engine->lastUpdatedAt = pro->state().lastUpdatedAt;
        engine->shamirClock = [this] { return now; };
        shamir->state().configs = Json::array({backupSeedConfig(7, 2, {first, second}, false)});
    }

    void TearDown() override {
        testsupport::drainEvents();
        ProSynchroHooks::reset();
        shamir.reset();
        ProEngineTest::TearDown();
    }

    void runBackup(bool forceShares, bool forceRecheck) {
        wait(engine->setupShamirBackupSilently(forceShares, forceRecheck));
    }

    QString seedChange() const { return QString::fromStdString(shamir->state().configs[0].at("change").get<std::string>()); }

    // The shares the server holds for configuration 7, opened with each holder's key.
    std::vector<std::vector<QString>> openedShares() const {
        std::vector<std::vector<QString>> result;
        const std::vector<const BackupHolder*> holders{&first, &second};
        const Json& uploaded = shamir->state().holderSharesOfConfig.at(7);
        for (std::size_t i = 0; i < uploaded.size(); ++i) {
            EXPECT_EQ(uploaded[i].at("holderId").get<int64_t>(), holders[i]->vaultId);
            std::vector<QString> opened;
            for (const Json& closed : uploaded[i].at("closedShares")) {
                const std::optional<QByteArray> clear = backupRawUnseal(
                    QString::fromStdString(closed.get<std::string>()), holders[i]->sharingPublicKey,
                    holders[i]->sharingSecretKey);
                opened.push_back(clear ? QString::fromUtf8(*clear) : QStringLiteral("<not opened>"));
            }
            result.push_back(opened);
        }
        return result;
    }

    QStringList reportContexts() const {
        QStringList contexts;
        for (const auto& report : m_reporter->reports) contexts << report.context;
        return contexts;
    }

    std::unique_ptr<testsupport::FakeProShamir> shamir;
    DateTimeValue now = *DateTimeValue::fromIso8601(QStringLiteral("2024-06-01T12:00:00.000Z"));
    BackupHolder first = backupHolder(11, 2);
    BackupHolder second = backupHolder(12, 1);
};

}  // namespace

// A vault that never trusted a configuration takes the seed: its change text
// becomes the footprint, uploaded in the vault content, and the shares are
// made: 2 for the first holder, 1 for the second, each sealed to its holder;
// any two give the master password back.
TEST_F(ShamirBackupEngineTest, FirstTrustStoresAndUploadsTheFootprintThenSendsSealedShares) {
    runBackup(false, false);

    EXPECT_TRUE(m_reporter->reports.empty()) << reportContexts().join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(engine->rawProVaultContent().shamirTrustedConfigFootprint, seedChange());
    const std::optional<QByteArray> stored = rawOpen(pro->state().encryptedData.toUtf8(), kMasterPassword.toUtf8());
    ASSERT_TRUE(stored);
    EXPECT_EQ(RawProVaultContent::fromJson(parseJson(stored->toStdString())).shamirTrustedConfigFootprint, seedChange());

    const std::vector<std::vector<QString>> shares = openedShares();
    ASSERT_EQ(shares.size(), 2u);
    ASSERT_EQ(shares[0].size(), 2u);
    ASSERT_EQ(shares[1].size(), 1u);
    EXPECT_EQ(ShamirSecretSharing::combine({shares[0][0], shares[1][0]}), kMasterPassword);
    EXPECT_EQ(ShamirSecretSharing::combine({shares[0][1], shares[0][0]}), kMasterPassword);
    EXPECT_TRUE(engine->hasShamirBackup.value());
    EXPECT_FALSE(engine->shamirChainIntegrityBroken.value());
    // The upload of the footprint ran without the post steps.
    EXPECT_EQ(pro->countOf(QStringLiteral("check-user-public-keys")), 0u);
}

// The hourly gate, on the engine's clock: recorded before the fetch, so a
// failed fetch waits an hour too; a forced run fetches at once.
TEST_F(ShamirBackupEngineTest, ConfigurationsFetchedAtMostOnceAnHourUnlessForced) {
    engine->rawProVaultContent().shamirTrustedConfigFootprint = seedChange();
    pro->replySequence(QStringLiteral("get-shamir-configs"), {FakeReply::json(500, Json::object())});
    runBackup(false, false);
    EXPECT_EQ(reportContexts().count(QStringLiteral("setupShamirBackupSilently")), 1);
    EXPECT_FALSE(engine->hasShamirBackup.value());

    shamir = std::make_unique<testsupport::FakeProShamir>(*pro);
    shamir->state().configs = Json::array({backupSeedConfig(7, 2, {first, second}, false)});
    now = now.addMicroseconds(int64_t(3600) * 1000000);
    runBackup(false, false);
    EXPECT_EQ(pro->countOf(QStringLiteral("get-shamir-configs")), 1u);

    now = now.addMicroseconds(1000000);
    runBackup(false, false);
    EXPECT_EQ(pro->countOf(QStringLiteral("get-shamir-configs")), 2u);
    // Same footprint and no update asked: no shares sent, the backup in place.
    EXPECT_EQ(pro->countOf(QStringLiteral("update-shamir-backup")), 0u);
    EXPECT_EQ(pro->countOf(QStringLiteral("update-vault-data")), 0u);
    EXPECT_TRUE(engine->hasShamirBackup.value());

    runBackup(false, true);
    EXPECT_EQ(pro->countOf(QStringLiteral("get-shamir-configs")), 3u);
    EXPECT_EQ(pro->countOf(QStringLiteral("update-shamir-backup")), 0u);

    // Forcing the shares forces the check as well.
    runBackup(true, false);
    EXPECT_EQ(pro->countOf(QStringLiteral("get-shamir-configs")), 4u);
    EXPECT_EQ(pro->countOf(QStringLiteral("update-shamir-backup")), 1u);

    // The server asks for the shares.
    shamir->state().configs[0]["needsUpdate"] = true;
    runBackup(false, true);
    EXPECT_EQ(pro->countOf(QStringLiteral("update-shamir-backup")), 2u);
    EXPECT_EQ(reportContexts().count(QStringLiteral("setupShamirBackupSilently")), 1);
}

// A stored footprint that the chain does not reach: the flag, the exact log
// line, and an alert with every configuration; nothing uploaded. A later
// run that can trust the chain clears the flag.
TEST_F(ShamirBackupEngineTest, ABrokenChainRaisesTheFlagLogsAndAlertsTheServer) {
    const QString stale = QStringLiteral("{\"previousShamirConfig\":null,\"thisShamirConfig\":{\"configId\":3}}");
    engine->rawProVaultContent().shamirTrustedConfigFootprint = stale;

    runBackup(false, false);

    ASSERT_EQ(m_reporter->reports.size(), 1u);
    EXPECT_EQ(m_reporter->reports[0].context, QStringLiteral("setupShamirBackupSilently"));
    EXPECT_EQ(m_reporter->reports[0].message,
              QStringLiteral("IncorrectShamirConfigChainException: The trusted config stored in the vault was not found "
                             "in the config chain, hence the config chain cannot be trusted."));
    EXPECT_TRUE(engine->shamirChainIntegrityBroken.value());
    EXPECT_TRUE(m_reporter->logs.contains(
        QStringLiteral("New Shamir config chain cannot be trusted. The last trusted Shamir config for this vault was:\n") +
        stale));
    ASSERT_EQ(shamir->state().securityAlerts.size(), 1u);
    const Json alerted = parseJson(shamir->state().securityAlerts[0].at("brokenShamirChain").get<std::string>());
    ASSERT_EQ(alerted.size(), 1u);
    EXPECT_EQ(alerted[0].at("id").get<int64_t>(), 7);
    EXPECT_EQ(alerted[0].at("change").at("thisShamirConfig").at("configId").get<int64_t>(), 7);
    EXPECT_EQ(pro->countOf(QStringLiteral("update-shamir-backup")), 0u);
    EXPECT_EQ(pro->countOf(QStringLiteral("update-vault-data")), 0u);
    EXPECT_EQ(engine->rawProVaultContent().shamirTrustedConfigFootprint, stale);
    EXPECT_FALSE(engine->hasShamirBackup.value());

    engine->rawProVaultContent().shamirTrustedConfigFootprint = seedChange();
    runBackup(false, true);
    EXPECT_FALSE(engine->shamirChainIntegrityBroken.value());
}

// Failures of any step are reported under the backup's name and swallowed;
// a failed share upload leaves hasShamirBackup as it was.
TEST_F(ShamirBackupEngineTest, FailuresAreReportedNeverRaised) {
    struct Case {
        const char* name;
        const char* failingRoute;  // answers 400, or none
        int64_t minShares;
        bool footprintStored;  // else the footprint upload runs first
    };
    const std::vector<Case> cases = {
        {"shares refused", "update-shamir-backup", 2, true},
        {"threshold above the share count", nullptr, 4, true},
        {"footprint upload failing", "update-vault-data", 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_reporter->reports.clear();
        shamir = std::make_unique<testsupport::FakeProShamir>(*pro);
        shamir->state().configs = Json::array({backupSeedConfig(7, c.minShares, {first, second}, true)});
        if (c.failingRoute) pro->replySequence(QString::fromUtf8(c.failingRoute), {FakeReply::json(400, Json::object())});
        engine->rawProVaultContent().shamirTrustedConfigFootprint.reset();
        if (c.footprintStored) engine->rawProVaultContent().shamirTrustedConfigFootprint = seedChange();
        runBackup(true, true);
        EXPECT_EQ(reportContexts(), QStringList{QStringLiteral("setupShamirBackupSilently")});
        EXPECT_FALSE(engine->hasShamirBackup.value());
    }
    EXPECT_EQ(pro->countOf(QStringLiteral("update-shamir-backup")), 1u);
}

// Without a master password (a locked vault) nothing is asked of the server.
TEST_F(ShamirBackupEngineTest, NothingWithoutAMasterPassword) {
    wait(engine->lock());
    runBackup(true, true);
    EXPECT_EQ(pro->countOf(QStringLiteral("get-shamir-configs")), 0u);
    EXPECT_TRUE(m_reporter->reports.empty());
}

// With the hook the start-up installs, a synchronisation starts the backup
// once it is done.
TEST_F(ShamirBackupEngineTest, ASynchronisationStartsTheBackup) {
    ProSynchroHooks::installEngineShamirBackup();
    pro->state().sharingPublicKey = engine->rawProVaultContent().sharingKeyPair.publicKey;
    pro->state().signingPublicKey = engine->rawProVaultContent().signingKeyPair->publicKey;
    EXPECT_TRUE(wait(engine->_launchProVaultSynchro()));
    testsupport::spinUntil([this] { return engine->hasShamirBackup.value(); });
    EXPECT_EQ(pro->countOf(QStringLiteral("update-shamir-backup")), 1u);
    EXPECT_TRUE(m_reporter->reports.empty());
}

// A shareholder's device opens shares sealed to its sharing key and seals them
// to the recovering device's key, in order. The same key opens shared-vault
// keys: a text that is not a share is never sealed for the requester.
TEST_F(ShamirBackupEngineTest, OpenSharesUsesTheContentsSharingPair) {
    const BackupHolder requester = backupHolder(99, 1);
    const QString sharingKey = engine->rawProVaultContent().sharingKeyPair.publicKey;
    const std::vector<QString> shares = ShamirSecretSharing::split(QStringLiteral("a password"), 2, 2);
    const std::vector<QString> closed{TessarynCryptographyV2::encryptWithPublicKey(shares[0], sharingKey),
                                      TessarynCryptographyV2::encryptWithPublicKey(shares[1], sharingKey)};
    const std::vector<QString> resealed = engine->openShares(closed, requester.sharingPublicKey);
    ASSERT_EQ(resealed.size(), 2u);
    EXPECT_EQ(backupRawUnseal(resealed[0], requester.sharingPublicKey, requester.sharingSecretKey), shares[0].toUtf8());
    EXPECT_EQ(backupRawUnseal(resealed[1], requester.sharingPublicKey, requester.sharingSecretKey), shares[1].toUtf8());
    EXPECT_ANY_THROW(engine->openShares({QStringLiteral("AAAA")}, requester.sharingPublicKey));

    const QString sharedVaultKey = TessarynCryptographyV2::generateRandomSecretKey();
    EXPECT_THROW(engine->openShares({closed[0], TessarynCryptographyV2::encryptWithPublicKey(sharedVaultKey, sharingKey)},
                                    requester.sharingPublicKey),
                 ShamirSharingError);
}
