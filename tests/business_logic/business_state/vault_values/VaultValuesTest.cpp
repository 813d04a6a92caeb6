#include "business_logic/business_state/app_indicators/LoadingState.h"
#include "business_logic/business_state/vault_list/FakeVaultOrchestrators.h"
#include "business_logic/business_state/vault_values/Biometry.h"
#include "business_logic/business_state/vault_values/EmergencyMessageBannerState.h"
#include "business_logic/business_state/vault_values/InitialProVault.h"
#include "business_logic/business_state/vault_values/VaultValues.h"
#include "business_logic/business_state/vault_values/WarningBadge.h"
#include "business_logic/business_state/vault_values/WebsiteList.h"
#include "business_logic/services/perso_websites/PersoWebsites.h"
#include "tessaryn_core_platform_interface/TessarynCorePlatform.h"
#include "support/AsyncTestSupport.h"
#include "support/RecordingErrorReporter.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace vaultlisttest;
using testsupport::runTask;

namespace {

// A personal vault whose master password, biometry and devices a test chooses.
class ConfigurablePersoOrchestrator : public FakePersoOrchestrator {
public:
    explicit ConfigurablePersoOrchestrator(int64_t index)
        : FakePersoOrchestrator(PersoVaultPublicDescription{index, QStringLiteral("Perso")}) {}

    bool hasPassword() const override { return ownPassword; }
    QCoro::Task<bool> isBiometrySetup() override {
        if (failBiometry) throw std::runtime_error("keychain unavailable");
        co_return biometrySetUp;
    }
    QCoro::Task<> setupAuthenticationWithBiometrics() override {
        ++setupCalls;
        if (failBiometry) throw std::runtime_error("biometry is not available on this platform");
        co_return;
    }
    QCoro::Task<> setupAuthenticationWithoutBiometrics() override {
        ++setupCalls;
        if (failBiometry) throw std::runtime_error("keychain unavailable");
        co_return;
    }
    QStringList getDevicesHavingOtherMasterPassword() const override { return otherDevices; }

    bool ownPassword = false;
    bool biometrySetUp = false;
    bool failBiometry = false;
    int setupCalls = 0;
    QStringList otherDevices;
};

class ConfigurableProOrchestrator : public FakeProOrchestrator {
public:
    ConfigurableProOrchestrator(int64_t index, const QString& email)
        : FakeProOrchestrator(describe(index, QStringLiteral("Bank"), email)) {}
    QCoro::Task<std::vector<WebsiteConfig>> getUrlList() override {
        if (failUrls) throw std::runtime_error("server unreachable");
        co_return std::vector<WebsiteConfig>(urls);
    }
    std::vector<WebsiteConfig> urls;
    bool failUrls = false;
};

class VaultValuesTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset();
        perso = std::make_shared<ConfigurablePersoOrchestrator>(2);
        pro = std::make_shared<ConfigurableProOrchestrator>(4, QStringLiteral("ann@corp.example"));
        vaultListOrchestrator().persoVaultOrchestrators[2] = perso;
        vaultListOrchestrator().proVaultOrchestrators[4] = pro;
        vaultListOrchestrator().setRawVaultList(
            PersistableVaultList{5, {{2, QStringLiteral("Perso")}}, {pro->description()}});
        vaultListOrchestrator().recomputeState();
    }
    void TearDown() override { reset(); }

    static void reset() {
        resetVaultListValues();
        biometryEnabledByVault().setValue(std::make_shared<const std::map<int64_t, bool>>());
        websiteListState().setValue(std::make_shared<const std::vector<WebsiteConfig>>());
        hideLoader();
    }

    std::shared_ptr<ConfigurablePersoOrchestrator> perso;
    std::shared_ptr<ConfigurableProOrchestrator> pro;
};

TEST_F(VaultValuesTest, BiometryOfTheCurrentVaultNeedsAnEntry) {
    EXPECT_FALSE(biometryEnabledForCurrentVaultState().value()) << "no current vault";
    setCurrentVault(2, false);
    EXPECT_FALSE(biometryEnabledForCurrentVaultState().value()) << "no entry";

    perso->biometrySetUp = true;
    EXPECT_TRUE(runTask(isBiometryEnabledForVault(CurrentVault{2, false})));
    EXPECT_TRUE(biometryEnabledForCurrentVaultState().value());
    setCurrentVault(4, true);
    EXPECT_FALSE(biometryEnabledForCurrentVaultState().value());

    // A failure passes to the caller and records nothing; a vault without
    // orchestrator answers false and records nothing.
    perso->failBiometry = true;
    const BiometryByVault before = biometryEnabledByVault().value();
    EXPECT_THROW(runTask(isBiometryEnabledForVault(CurrentVault{2, false})), std::runtime_error);
    EXPECT_FALSE(runTask(isBiometryEnabledForVault(CurrentVault{9, false})));
    EXPECT_EQ(biometryEnabledByVault().value(), before);
}

TEST_F(VaultValuesTest, EnablingBiometryEndsInOnErrorWhenTheSetUpFails) {
    ScopedRecordingReporter reporter;
    setCurrentVault(2, false);
    perso->failBiometry = true;
    std::vector<LoadingState> loader;
    Subscription s = loadingStateNotifier().subscribe([&loader](const LoadingState& state) { loader.push_back(state); });
    int errors = 0;
    int successes = 0;
    runTask(enableBiometryForCurrentVault([&errors] { ++errors; }, [&successes] { ++successes; }));
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(successes, 0);
    EXPECT_FALSE(loadingStateNotifier().value().shown);
    ASSERT_EQ(loader.size(), 2u);
    EXPECT_TRUE(loader[0].shown);
    ASSERT_EQ(reporter->reports.size(), 1u);
    EXPECT_EQ(reporter->reports[0].context, QStringLiteral("enableBiometryForVault"));
    EXPECT_TRUE(biometryEnabledByVault().value()->empty());

    runTask(disableBiometryForCurrentVault([&errors] { ++errors; }, [&successes] { ++successes; }));
    EXPECT_EQ(errors, 2);
    EXPECT_EQ(reporter->reports.back().context, QStringLiteral("disableBiometryForVault"));

    // Without a current vault: onError, the orchestrator never asked.
    currentVault().setValue(std::nullopt);
    perso->setupCalls = 0;
    runTask(enableBiometryForCurrentVault([&errors] { ++errors; }, [&successes] { ++successes; }));
    EXPECT_EQ(errors, 3);
    EXPECT_EQ(perso->setupCalls, 0);
}

TEST_F(VaultValuesTest, ASucceedingSetUpIsRecorded) {
    setCurrentVault(2, false);
    int successes = 0;
    runTask(enableBiometryForCurrentVault([] { FAIL() << "no error expected"; }, [&successes] { ++successes; }));
    EXPECT_EQ(successes, 1);
    EXPECT_TRUE(biometryEnabledForCurrentVaultState().value());
    runTask(disableBiometryForCurrentVault([] { FAIL() << "no error expected"; }, [&successes] { ++successes; }));
    EXPECT_FALSE(biometryEnabledForCurrentVaultState().value());
    EXPECT_FALSE(loadingStateNotifier().value().shown);
}

// A platform that answers the biometry status a test gives.
class BiometryStatusPlatform : public TessarynCorePlatform {
public:
    explicit BiometryStatusPlatform(BiometryAvailabilityStatus status) : m_status(status) {}
    QCoro::Task<QString> encryptToStringWithKey(QString, QByteArray) override { co_return QString(); }
    QCoro::Task<DecryptionResult> decryptStringWithKey(QString, QByteArray) override {
        co_return DecryptionResult::error();
    }
    QCoro::Task<BiometryAvailabilityStatus> getBiometryAvailability() override { co_return m_status; }

private:
    BiometryAvailabilityStatus m_status;
};

TEST_F(VaultValuesTest, BiometryAvailabilityComesFromThePlatform) {
    ScopedRecordingReporter reporter;
    const std::shared_ptr<TessarynCorePlatform> previous = TessarynCorePlatform::instance();
    TessarynCorePlatform::setInstance(
        std::make_shared<BiometryStatusPlatform>(BiometryAvailabilityStatus::availableAndEnrolled));
    runTask(fetchBiometryAvailability());
    EXPECT_TRUE(biometryAvailable());
    TessarynCorePlatform::setInstance(
        std::make_shared<BiometryStatusPlatform>(BiometryAvailabilityStatus::availableNotEnrolled));
    runTask(fetchBiometryAvailability());
    EXPECT_FALSE(biometryAvailable());
    TessarynCorePlatform::setInstance(previous);
}

TEST_F(VaultValuesTest, DevicesEmailAndPasswordOfTheCurrentVault) {
    perso->otherDevices = {QStringLiteral("Laptop")};
    EXPECT_TRUE(devicesWithDifferentMasterPasswordState().value()->isEmpty());
    EXPECT_EQ(defaultEmailForSupportForm().value(), std::nullopt);

    setCurrentVault(2, false);
    EXPECT_EQ(*devicesWithDifferentMasterPasswordState().value(), QStringList{QStringLiteral("Laptop")});
    EXPECT_EQ(defaultEmailForSupportForm().value(), std::nullopt);

    setCurrentVault(4, true);
    EXPECT_TRUE(devicesWithDifferentMasterPasswordState().value()->isEmpty());
    EXPECT_EQ(defaultEmailForSupportForm().value(), QStringLiteral("ann@corp.example"));

    // The orchestrator goes (a removal): counted as locked.
    vaultListOrchestrator().proVaultOrchestrators.erase(4);
    vaultStateDidUpdate();
    EXPECT_EQ(defaultEmailForSupportForm().value(), std::nullopt);
    setCurrentVault(2, false);
    vaultListOrchestrator().persoVaultOrchestrators.erase(2);
    vaultStateDidUpdate();
    EXPECT_TRUE(devicesWithDifferentMasterPasswordState().value()->isEmpty());

    EXPECT_TRUE(hasPassword(CurrentVault{4, true}));
    EXPECT_FALSE(hasPassword(CurrentVault{2, false})) << "no orchestrator";
    vaultListOrchestrator().persoVaultOrchestrators[2] = perso;
    EXPECT_FALSE(hasPassword(CurrentVault{2, false}));
    perso->ownPassword = true;
    EXPECT_TRUE(hasPassword(CurrentVault{2, false}));
}

TrustedContactDTO badgeContact(const char* id, bool hasMyData, bool hasMyPassword) {
    TrustedContactDTO contact;
    contact.id = QString::fromUtf8(id);
    contact.name = QString::fromUtf8(id);
    contact.invitationPending = false;
    contact.hasMyDataBackup = hasMyData;
    contact.hasMyMasterPasswordBackup = hasMyPassword;
    return contact;
}

PersoVaultStatePtr stateWithContacts(std::vector<TrustedContactDTO> contacts) {
    return std::make_shared<const PersoVaultStateUnlocked>(
        std::vector<CreditCardDTO>{}, std::vector<IbanDTO>{}, std::vector<DeviceDTO>{}, std::vector<FolderStatePtr>{},
        std::vector<SecureCodeStatePtr>{}, std::vector<InternetAccountStatePtr>{},
        std::vector<ConnectorAccountStatePtr>{}, std::move(contacts), InsertionOrderedMap<SharedVaultDTO>{});
}

TEST_F(VaultValuesTest, WarningBadgeAsksForTrustedContactsOfAPersonalVault) {
    struct BadgeCase {
        const char* name;
        bool ownPassword;
        std::vector<TrustedContactDTO> contacts;
        bool badge;
    };
    const BadgeCase cases[] = {
        {"default password, one contact with the data backup", false, {badgeContact("c1", true, false)}, false},
        {"default password, no contact", false, {}, true},
        {"default password, a contact without the data backup", false, {badgeContact("c1", false, false)}, true},
        {"own password, data backup, nobody with the password backup", true,
         {badgeContact("c1", true, false), badgeContact("c2", false, false)}, true},
        {"own password, both backups held", true,
         {badgeContact("c1", true, false), badgeContact("c2", false, true)}, false},
    };
    setCurrentVault(2, false);
    for (const BadgeCase& c : cases) {
        perso->ownPassword = c.ownPassword;
        perso->publish(stateWithContacts(c.contacts));
        EXPECT_EQ(warningBadgeState().value(), c.badge) << c.name;
    }

    setCurrentVault(4, true);
    EXPECT_FALSE(warningBadgeState().value()) << "a Pro vault";
    currentVault().setValue(std::nullopt);
    EXPECT_FALSE(warningBadgeState().value()) << "no current vault";

    // The vault being removed: its orchestrator is gone.
    setCurrentVault(2, false);
    perso->publish(stateWithContacts({}));
    EXPECT_TRUE(warningBadgeState().value());
    vaultListOrchestrator().persoVaultOrchestrators.erase(2);
    vaultStateDidUpdate();
    EXPECT_FALSE(warningBadgeState().value());
}

TEST_F(VaultValuesTest, VaultEmailByIndex) {
    const std::vector<VaultPublicDescription>& descriptions = *vaultListOrchestrator().value();
    EXPECT_EQ(vaultEmailByIndex(descriptions, 4), QStringLiteral("ann@corp.example"));
    EXPECT_EQ(vaultEmailByIndex(descriptions, 2), std::nullopt) << "a personal vault";
    EXPECT_EQ(vaultEmailByIndex(descriptions, 7), std::nullopt);
    EXPECT_EQ(vaultEmailByIndex(descriptions, std::nullopt), std::nullopt);
}

TEST_F(VaultValuesTest, WebsiteListOfEachKindOfVault) {
    ScopedRecordingReporter reporter;
    runTask(initWWebsiteList());
    EXPECT_TRUE(websiteListState().value()->empty()) << "no current vault";

    setCurrentVault(2, false);
    runTask(initWWebsiteList());
    EXPECT_EQ(*websiteListState().value(), persoWebsites());

    setCurrentVault(4, true);
    pro->urls = {WebsiteConfig{QStringLiteral("Intranet"), QStringLiteral("https://intranet.corp.example")}};
    runTask(initWWebsiteList());
    EXPECT_EQ(*websiteListState().value(), pro->urls);

    pro->failUrls = true;
    runTask(initWWebsiteList());
    EXPECT_EQ(*websiteListState().value(), pro->urls) << "kept after a failure";
    vaultListOrchestrator().proVaultOrchestrators.erase(4);
    runTask(initWWebsiteList());
    ASSERT_EQ(reporter->reports.size(), 2u);
    EXPECT_EQ(reporter->reports[0].context, QStringLiteral("initWebsiteList"));
    EXPECT_EQ(reporter->reports[1].context, QStringLiteral("initWebsiteList"));
}

TEST_F(VaultValuesTest, TheInitialProVaultOpensAtEachSignalEvenForTheSameIndex) {
    ScopedRecordingReporter reporter;
    std::vector<int64_t> opened;
    auto hook = std::make_unique<UseInitialProVault>(
        [&opened](const ProVaultPublicDescription& vault) { opened.push_back(vault.index()); });
    const std::size_t atStart = opened.size();  // a value set by an earlier test opens at once

    setInitialProVaultIndex(4);
    setInitialProVaultIndex(4);
    EXPECT_EQ(std::vector<int64_t>(opened.begin() + static_cast<std::ptrdiff_t>(atStart), opened.end()),
              (std::vector<int64_t>{4, 4}));

    // No Pro vault with that index: nothing opened, one log line.
    const std::size_t before = opened.size();
    setInitialProVaultIndex(2);
    EXPECT_EQ(opened.size(), before);
    EXPECT_EQ(reporter->logs.size(), 1);

    // A hook made after the signal opens the vault named last.
    setInitialProVaultIndex(4);
    hook.reset();
    std::vector<int64_t> late;
    UseInitialProVault second([&late](const ProVaultPublicDescription& vault) { late.push_back(vault.index()); });
    EXPECT_EQ(late, std::vector<int64_t>{4});
}

TEST(EmergencyMessageBannerStateTest, ComparesByValue) {
    EmergencyMessage message;
    message.texts = {{QStringLiteral("fr"), QStringLiteral("Maintenance")}, {QStringLiteral("en"), QStringLiteral("Maintenance")}};
    const EmergencyMessageBannerState a{true, message};
    EmergencyMessage copy = message;
    const EmergencyMessageBannerState b{true, copy};
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<EmergencyMessageBannerState>()(a), std::hash<EmergencyMessageBannerState>()(b));
    EXPECT_NE(a, (EmergencyMessageBannerState{false, message}));
    copy.link = QStringLiteral("https://status.example");
    EXPECT_NE(a, (EmergencyMessageBannerState{true, copy}));
    EXPECT_NE(a, EmergencyMessageBannerState{});

    int calls = 0;
    Subscription s = emergencyMessageBannerState().subscribe([&calls](const EmergencyMessageBannerState&) { ++calls; });
    emergencyMessageBannerState().setValue(a);
    emergencyMessageBannerState().setValue(b);
    EXPECT_EQ(calls, 1) << "an equal state notifies nobody";
    emergencyMessageBannerState().setValue(EmergencyMessageBannerState{});
}

}  // namespace
