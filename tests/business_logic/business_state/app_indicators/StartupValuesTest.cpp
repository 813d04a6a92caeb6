/*
 * Checks values settled at start-up: the device identifier, the jailbreak flag and the platform
 * flags. These live for the whole process, so the fixture calls forget() on the identifier around
 * each test, while the whole life of isIOS16OrLess (unset, set, second set refused) is played
 * through in a single test. runTask() drives each coroutine to its end, and lambdas that count
 * their calls stand for the platform.
 */
#include "business_logic/business_state/app_indicators/DeviceUUID.h"
#include "business_logic/business_state/app_indicators/Jailbroken.h"
#include "business_logic/business_state/app_indicators/PlatformFlags.h"

#include "business_logic/platform_and_web_services/local_filesystem/LocalFilesTestDirectory.h"
#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/PreferencePersistors.h"
#include "business_logic/services/foundation/LateInitializationError.h"
#include "support/AsyncTestSupport.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <stdexcept>
#include <string>

using testsupport::runTask;

namespace {

class StartupValuesTest : public localfilestest::LocalFilesTestDirectory {
protected:
    void SetUp() override {
        LocalFilesTestDirectory::SetUp();
        // Another test in the same process may have loaded an identifier already; the empty value
        // expected before the first init() depends on this.
        DeviceUUID::forget();
    }
    void TearDown() override {
        DeviceUUID::forget();
        LocalFilesTestDirectory::TearDown();
    }

    // What init() printed on standard output.
    static std::string printedByDeviceUuidInit() {
        testing::internal::CaptureStdout();
        runTask(DeviceUUID::init());
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(StartupValuesTest, theDeviceIdentifierIsReadOnceAndAnnouncedOnEveryCall) {
    EXPECT_EQ(DeviceUUID::uuid(), QString());
    const std::string first = printedByDeviceUuidInit();
    const QString uuid = DeviceUUID::uuid();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
                    .match(uuid)
                    .hasMatch());
    // The file holds the bare text of the identifier, with no line end.
    EXPECT_EQ(readBytes(QStringLiteral("uuid")), uuid.toUtf8());
    EXPECT_EQ(first, "DeviceUUID initialized: " + uuid.toStdString() + "\n");

    // Loaded already: the file is not read again (its new content is ignored).
    placeFile(QStringLiteral("uuid"), QByteArrayLiteral("0b9d6a8e-3c1f-4e2a-9b7d-5f1e2d3c4b5a"));
    // The planted text is itself well formed, so it is ignored because an identifier is loaded and
    // not because it is malformed.
    EXPECT_EQ(printedByDeviceUuidInit(), first);
    EXPECT_EQ(DeviceUUID::uuid(), uuid);
}

TEST_F(StartupValuesTest, theDeviceIsNeverJailbrokenAndTheWarningSettingIsOnlyRead) {
    // Stored before init(), so the last check shows that init() left the setting alone.
    runTask(JailbreakWarningPersistor::stopShowingJailbreakWarning());
    runTask(Jailbroken::init());
    EXPECT_FALSE(Jailbroken::jailbroken());
    EXPECT_TRUE(runTask(JailbreakWarningPersistor::shouldNotShowJailbreakWarning()));
}

// The flag of the run is fixed once: this is the only test that sets it.
TEST(PlatformFlagsTest, isIOS16OrLessIsFixedOnceFromThePlatform) {
    int asked = 0;
    const PlatformFlagQuery platform = [&asked]() -> QCoro::Task<bool> {
        ++asked;
        co_return false;
    };
    try {
        isIOS16OrLess();
        ADD_FAILURE() << "read before it was set";
    } catch (const LateInitializationError& e) {
        EXPECT_STREQ(e.what(), "LateInitializationError: Field 'isIOS16OrLess' has not been initialized.");
    }
    runTask(checkIOS16OrLess(platform));
    EXPECT_FALSE(isIOS16OrLess());
    try {
        runTask(checkIOS16OrLess(platform));
        ADD_FAILURE() << "a second call must fail";
    } catch (const LateInitializationError& e) {
        EXPECT_STREQ(e.what(), "LateInitializationError: Field 'isIOS16OrLess' has already been initialized.");
    }
    // Still 1: the refused second call failed before asking the platform.
    EXPECT_EQ(asked, 1);
}

TEST(PlatformFlagsTest, fetchIsChromeOSAsksThePlatformAndPassesItsFailureOn) {
    int asked = 0;
    runTask(fetchIsChromeOS([&asked]() -> QCoro::Task<bool> {
        ++asked;
        co_return false;
    }));
    EXPECT_EQ(asked, 1);
    EXPECT_THROW(runTask(fetchIsChromeOS([]() -> QCoro::Task<bool> {
                     throw std::runtime_error("platform failed");
                     // Not reached, but this co_return makes the lambda a coroutine: the exception
                     // then travels in the task and comes out when it is awaited, not at the call.
                     co_return false;
                 })),
                 std::runtime_error);
}

}  // namespace
