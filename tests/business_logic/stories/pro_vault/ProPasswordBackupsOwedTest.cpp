// Two devices of one Pro user, A and B (this one), each holding a copy of the
// master password sealed to its own backup key on the server, and a company
// Shamir configuration whose two shareholders hold shares of the password. B
// changes the password and the change is cut between the upload of the vault
// under the new password and the storing of the copies or of the shares: B
// killed when the server stored the upload, or the copies or the shares
// refused and the connection then lost. What is owed goes with B's next
// unlock or synchronisation: a forgotten-password reset on B then works, and
// the shareholders' shares combine into the password in force.

#include "business_logic/stories/pro_vault/ProUnlockTestFixture.h"

#include "business_logic/business_state/app_indicators/LoadingState.h"
#include "business_logic/platform_and_web_services/local_filesystem/ProDevicePasswordBackupKeyPairPersistor.h"
#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/PreferencePersistors.h"
#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/SimpleStorage.h"
#include "business_logic/stories/pro_vault/ProSynchroHooks.h"
#include "business_logic/stories/pro_vault/master_password_reset/MasterPasswordResetStories.h"

#include "business_logic/external_models/shamir/ShamirFixtures.h"
#include "business_logic/stories/pro_vault/methods/ShamirBackupMethods.h"
#include "business_logic/stories/pro_vault/shamir/ShamirSecretSharing.h"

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
        // The company's configuration, trusted by the vault, and the shares of
        // the password in force that its shareholders hold.
        using namespace shamirfixtures;
        Json config = configForEndUser(footprint(Json::array({shareholder(kFirstHolder, "sig-1", 2),
                                                              shareholder(kSecondHolder, "sig-2", 1)})),
                                       Json::array({holder(kFirstHolder, "sig-1", 2), holder(kSecondHolder, "sig-2", 1)}));
        config["changeSignatures"] = Json::array();
        config["holders"][0]["sharingPublicKey"] = toStd(firstHolderKeys.publicKey);
        config["holders"][1]["sharingPublicKey"] = toStd(secondHolderKeys.publicKey);
        content.shamirTrustedConfigFootprint = QString::fromStdString(config.at("change").get<std::string>());
        shamir->state().configs = Json::array({config});
        Json held = Json::array();
        for (const ShamirHolderShare& share :
             ShamirBackupMethods::makeHolderShares(kMasterPassword, ShamirConfigForEndUser::fromJson(config))) {
            held.push_back(share.toJson());
        }
        shamir->state().holderSharesOfConfig[kShamirConfigId] = held;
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
    bool sharesOwedOnDisk() { return wait(ProShamirSharesOwedPersistor::get(kVaultIndex)); }

    // What the shares the server holds for the configuration give back, each
    // opened with its shareholder's key: any two of them (the threshold) must
    // combine into the same password, else "<mismatch>"; none when a share is
    // missing or does not open.
    std::optional<QString> sharesCombineTo() const {
        const auto stored = shamir->state().holderSharesOfConfig.find(kShamirConfigId);
        if (stored == shamir->state().holderSharesOfConfig.end() || stored->second.size() != 2) return std::nullopt;
        std::vector<QString> opened;
        const Base64KeyPair* keys[] = {&firstHolderKeys, &secondHolderKeys};
        for (std::size_t i = 0; i < 2; ++i) {
            for (const Json& closed : stored->second[i].at("closedShares")) {
                const std::optional<QByteArray> clear = testsupport::rawsodium::rawOpenSealedBox(
                    QByteArray::fromStdString(closed.get<std::string>()),
                    testsupport::rawsodium::rawBase64Decode(keys[i]->publicKey.toLatin1()),
                    testsupport::rawsodium::rawBase64Decode(keys[i]->privateKey.toLatin1()));
                if (!clear) return std::nullopt;
                opened.push_back(QString::fromUtf8(*clear));
            }
        }
        if (opened.size() != 3) return std::nullopt;
        const QString password = ShamirSecretSharing::combine({opened[0], opened[2]});
        if (ShamirSecretSharing::combine({opened[1], opened[0]}) != password ||
            ShamirSecretSharing::combine({opened[2], opened[1]}) != password) {
            return QStringLiteral("<mismatch>");
        }
        return password;
    }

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

    static constexpr int64_t kShamirConfigId = 7;
    static constexpr int64_t kFirstHolder = 11;
    static constexpr int64_t kSecondHolder = 12;

    std::unique_ptr<testsupport::FakeProShamir> shamir;
    Base64KeyPair keysOfB = TessarynCryptographyV2::generateEncryptionKeyPair();
    Base64KeyPair keysOfA = TessarynCryptographyV2::generateEncryptionKeyPair();
    // The shareholders' sharing key pairs.
    Base64KeyPair firstHolderKeys = TessarynCryptographyV2::generateEncryptionKeyPair();
    Base64KeyPair secondHolderKeys = TessarynCryptographyV2::generateEncryptionKeyPair();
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

// The same cut before the shares were split again: the shareholders hold
// shares of the old password until B, started again, opens with the new one.
TEST_F(ProPasswordBackupsOwedTest, AChangeKilledBeforeItsSharesSplitsThemAtTheNextUnlock) {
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
    EXPECT_EQ(pro->countOf(QStringLiteral("update-shamir-backup")), 0u);
    EXPECT_EQ(sharesCombineTo(), kMasterPassword);

    // B starts again: the note its change wrote before the upload is there.
    SimpleStorage::forgetCachedMap();
    EXPECT_TRUE(sharesOwedOnDisk());
    pro->state().account.masterPassword = kChangedPassword;
    engine->proApi()->setMasterPassword(kChangedPassword);
    EXPECT_TRUE(openOnline().empty());

    EXPECT_EQ(pro->countOf(QStringLiteral("update-shamir-backup")), 1u);
    EXPECT_EQ(sharesCombineTo(), kChangedPassword);
    EXPECT_FALSE(sharesOwedOnDisk());
    EXPECT_FALSE(engine->shamirSharesOwed());
    EXPECT_TRUE(engine->hasShamirBackup.value());

    // Settled: neither the next synchronisation nor the next unlock splits again.
    wait(engine->launchFullSynchro());
    testsupport::drainEvents();
    wait(engine->lock());
    engine->proApi()->setMasterPassword(kChangedPassword);
    EXPECT_TRUE(openOnline().empty());
    EXPECT_EQ(pro->countOf(QStringLiteral("update-shamir-backup")), 1u);
    EXPECT_TRUE(m_reporter->reports.empty());
    for (const QString& line : m_reporter->logs) {
        EXPECT_FALSE(line.contains(kChangedPassword) || line.contains(kMasterPassword)) << line.toStdString();
    }
}

// B stays open and its change cannot store the shares (refused, or their
// answer lost after the server took them, or the configurations not even
// fetched): the password is changed, the shares stay owed, and the next
// synchronisation that reaches the server splits them again for the new
// password, the one run when the network comes back included; then nothing
// more is owed.
TEST_F(ProPasswordBackupsOwedTest, SharesNotStoredAtTheChangeGoWithTheNextSynchronisation) {
    struct Case {
        const char* name;
        const char* route;
        FakeReply fault;
        testsupport::FaultTiming timing;
        bool storedAnyway;
        bool onlyIfNeeded;
    };
    const std::vector<Case> cases = {
        {"server error on the shares' upload, then a full synchronisation", "update-shamir-backup",
         FakeReply::json(500, Json{{"error", "boom"}}), testsupport::FaultTiming::beforeEffect, false, false},
        {"answer lost once the server stored the shares", "update-shamir-backup", FakeReply::dropConnection(),
         testsupport::FaultTiming::afterEffect, true, false},
        {"configurations not fetched, then the network back", "get-shamir-configs", FakeReply::dropConnection(),
         testsupport::FaultTiming::beforeEffect, false, true},
    };
    QString password = kMasterPassword;
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString newPassword = kChangedPassword + QString::number(++round);
        engine->proApi()->setMasterPassword(password);
        EXPECT_TRUE(openOnline().empty());
        m_reporter->reports.clear();
        pro->http().injectFault("POST", testsupport::FakeProServer::pathOf(QString::fromLatin1(c.route)), c.fault,
                                c.timing, 1);

        EXPECT_EQ(proapitest::outcomeOf(engine->updateMasterPassword(newPassword)), "ok");
        pro->state().account.masterPassword = newPassword;
        EXPECT_TRUE(rawOpen(pro->state().encryptedData.toUtf8(), newPassword.toUtf8()));
        EXPECT_EQ(sharesCombineTo(), c.storedAnyway ? newPassword : password);
        EXPECT_TRUE(engine->shamirSharesOwed());
        EXPECT_TRUE(sharesOwedOnDisk());
        // Reported, not raised (the client also reports a server error itself).
        ASSERT_FALSE(m_reporter->reports.empty());
        EXPECT_EQ(m_reporter->reports.back().context, QStringLiteral("setupShamirBackupSilently"));
        const std::size_t reported = m_reporter->reports.size();

        const std::size_t uploads = pro->countOf(QStringLiteral("update-shamir-backup"));
        wait(engine->launchFullSynchro(c.onlyIfNeeded));
        testsupport::spinUntil([&] { return pro->countOf(QStringLiteral("update-shamir-backup")) == uploads + 1; });
        testsupport::spinUntil([this] { return !engine->shamirSharesOwed(); });
        EXPECT_EQ(sharesCombineTo(), newPassword);
        EXPECT_FALSE(sharesOwedOnDisk());

        // Split once: the next synchronisation splits nothing.
        wait(engine->launchFullSynchro());
        testsupport::drainEvents();
        EXPECT_EQ(pro->countOf(QStringLiteral("update-shamir-backup")), uploads + 1);
        EXPECT_EQ(m_reporter->reports.size(), reported);
        wait(engine->lock());
        password = newPassword;
    }
}

// A company without a Shamir configuration owes no shares: the change's split
// settles the note. A chain that cannot be trusted keeps the shares owed (none
// is handed to its shareholders), and the synchronisations after it leave the
// configurations to the hourly check instead of alerting the server each time.
TEST_F(ProPasswordBackupsOwedTest, NoConfigurationSettlesTheSharesOwedAndABrokenChainKeepsThem) {
    // The program's own detached run after each synchronisation.
    ProSynchroHooks::installEngineShamirBackup();
    EXPECT_TRUE(openOnline().empty());
    const Json config = shamir->state().configs;
    shamir->state().configs = Json::array();
    EXPECT_EQ(proapitest::outcomeOf(engine->updateMasterPassword(kChangedPassword)), "ok");
    EXPECT_FALSE(engine->shamirSharesOwed());
    EXPECT_FALSE(sharesOwedOnDisk());
    EXPECT_TRUE(m_reporter->reports.empty());

    // The configuration back, but no longer the one the vault trusts.
    shamir->state().configs = config;
    shamir->state().configs[0]["name"] = "Swapped";
    EXPECT_EQ(proapitest::outcomeOf(engine->updateMasterPassword(kChangedPassword + QStringLiteral("2"))), "ok");
    EXPECT_TRUE(engine->shamirChainIntegrityBroken.value());
    EXPECT_TRUE(engine->shamirSharesOwed());
    EXPECT_TRUE(sharesOwedOnDisk());
    EXPECT_EQ(sharesCombineTo(), kMasterPassword);
    const std::size_t fetches = pro->countOf(QStringLiteral("get-shamir-configs"));
    wait(engine->launchFullSynchro());
    testsupport::drainEvents();
    EXPECT_EQ(pro->countOf(QStringLiteral("get-shamir-configs")), fetches);
    EXPECT_EQ(pro->countOf(QStringLiteral("update-shamir-backup")), 0u);
    EXPECT_EQ(shamir->state().securityAlerts.size(), 1u);
}
