#include "business_logic/platform_and_web_services/platform/DeviceInformation.h"

#include "business_logic/platform_and_web_services/platform/PlatformName.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

class DeviceInformationTest : public ::testing::Test {
protected:
    void TearDown() override { setDeviceNamesSource({}); }

    void useNames(QString osPrettyName, QString hostName) {
        setDeviceNamesSource([this, osPrettyName, hostName] {
            ++asked;
            return DeviceNames{osPrettyName, hostName};
        });
    }
    int asked = 0;
};

}  // namespace

TEST_F(DeviceInformationTest, TheMetadataIsBuiltOnceFromTheSystemNames) {
    useNames(QStringLiteral("Debian GNU/Linux 12 (bookworm)"), QStringLiteral("workstation"));
    const DeviceMetadata expected{QStringLiteral("linux"), QStringLiteral("Debian GNU/Linux 12 (bookworm)"),
                                  QStringLiteral("Linux"), QStringLiteral("workstation"), InstallType::store};
    EXPECT_EQ(getDeviceMetadataWithCache(), expected);
    EXPECT_EQ(getDeviceMetadataWithCache(), expected);
    EXPECT_EQ(asked, 1);
}

TEST_F(DeviceInformationTest, AnEmptyHostNameGivesLinuxDevice) {
    useNames(QStringLiteral("Fedora Linux 40"), QString());
    EXPECT_EQ(getDeviceMetadataWithCache().deviceName, "Linux device");
}

TEST_F(DeviceInformationTest, TheSystemsOwnNamesAndThePlatformName) {
    const DeviceMetadata metadata = getDeviceMetadataWithCache();
    EXPECT_EQ(metadata.osFamily, "linux");
    EXPECT_FALSE(metadata.osNameAndVersion.isEmpty());
    EXPECT_FALSE(metadata.deviceName.isEmpty());
    EXPECT_EQ(PlatformName::getCurrent(), "linux");
}
