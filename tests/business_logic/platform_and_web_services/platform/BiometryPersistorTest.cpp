#include "business_logic/platform_and_web_services/platform/BiometryPersistor.h"

#include "business_logic/business_state/exceptions/BiometryExceptions.h"
#include "business_logic/services/foundation/NotImplementedError.h"
#include "tessaryn_core_linux/LinuxPlatformTestDirectory.h"

#include "support/AsyncTestSupport.h"
#include "support/QtPrinters.h"
#include "support/RecordingErrorReporter.h"

#include <gtest/gtest.h>

using testsupport::runTask;

namespace {

// A platform whose keychain holds every item it is asked about.
class BiometryKeychainWithItem : public TessarynCorePlatform {
public:
    QCoro::Task<QString> encryptToStringWithKey(QString, QByteArray) override { co_return QString(); }
    QCoro::Task<DecryptionResult> decryptStringWithKey(QString, QByteArray) override {
        co_return DecryptionResult::error();
    }
    QCoro::Task<bool> hasBiometricSecureItem(QString name) override {
        askedFor.append(name);
        co_return true;
    }
    QStringList askedFor;
};

class BiometryPersistorTest : public linuxplatformtest::LinuxPlatformTestDirectory {
protected:
    ScopedRecordingReporter reporter;
};

}  // namespace

TEST_F(BiometryPersistorTest, AVaultWithoutTheSettingHasNoSetUpAndWritesTwoLogLines) {
    EXPECT_FALSE(runTask(BiometryPersistor::hasBiometrySetup(1)));
    EXPECT_EQ(reporter->logs, (QStringList{QStringLiteral("- hasBiometrySetup usesBiometry false"),
                                           QStringLiteral("- hasBiometrySetup hasValueInKeychain false")}));
    EXPECT_FALSE(exists(QStringLiteral("settings.json")));
}

TEST_F(BiometryPersistorTest, TheStoredFlagAnswersWithoutAskingTheKeychain) {
    runTask(SimpleStorage::set<bool>(QStringLiteral("VAULT_2_USES_BIOMETRY"), true));
    EXPECT_TRUE(runTask(BiometryPersistor::hasBiometrySetup(2)));
    EXPECT_EQ(reporter->logs, QStringList{QStringLiteral("- hasBiometrySetup usesBiometry true")});
}

TEST_F(BiometryPersistorTest, AnItemFoundInTheKeychainIsRememberedInTheSettings) {
    auto platform = std::make_shared<BiometryKeychainWithItem>();
    TessarynCorePlatform::setInstance(platform);
    EXPECT_TRUE(runTask(BiometryPersistor::hasBiometrySetup(3)));
    EXPECT_EQ(platform->askedFor, QStringList{QStringLiteral("vault3.PASSWORD")});
    EXPECT_EQ(reporter->logs.last(), "- hasBiometrySetup hasValueInKeychain true");
    EXPECT_EQ(readBytes(QStringLiteral("settings.json")), R"({"VAULT_3_USES_BIOMETRY":true})");
}

TEST_F(BiometryPersistorTest, BiometryIsNeitherAvailableNorSetUpOnThisPlatform) {
    EXPECT_FALSE(runTask(BiometryPersistor::isBiometryAvailable()));
    EXPECT_EQ(reporter->logs, QStringList{QStringLiteral(
                                  "- TessarynPlatform.getBiometryAvailability BiometryAvailabilityStatus.notAvailable")});

    EXPECT_THROW(runTask(BiometryPersistor::setupBiometry(1, QString())), BiometrySetupException);
    EXPECT_THROW(runTask(BiometryPersistor::setupBiometry(1, QStringLiteral("master"))), NotImplementedError);
    EXPECT_THROW(runTask(BiometryPersistor::getPasswordWithBiometry(1)), NotImplementedError);
    EXPECT_FALSE(exists(QStringLiteral("settings.json")));  // a failed set-up stores nothing

    runTask(BiometryPersistor::unsetupBiometry(4));
    EXPECT_EQ(readBytes(QStringLiteral("settings.json")), R"({"VAULT_4_USES_BIOMETRY":false})");
    EXPECT_EQ(BiometryPersistor::keychainItemName(12), "vault12.PASSWORD");
}
