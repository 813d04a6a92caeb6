// The device screens' story interface: the pairing-link helpers the code
// field relies on (a pairing link round-trips; contact and backup links are
// not pairing codes), and the recording fake standing in for the stories.

#include "gui/services/DeviceScreenStories.h"

#include "support/gui/RecordingDeviceScreenStories.h"

#include <gtest/gtest.h>

namespace {

TEST(DeviceScreenStoriesTest, APairingLinkRoundTripsAndOtherLinksAreNotPairingCodes) {
    const std::shared_ptr<DeviceScreenStories> stories = DeviceScreenStories::makeProduction();
    const QString code = QStringLiteral("ABCD1234-EFGH5678-IJKL9012");
    const QString link = stories->buildPairingLink(code);
    EXPECT_EQ(link, QStringLiteral("tessaryn://device-protocol?code=ABCD1234-EFGH5678-IJKL9012"));
    EXPECT_TRUE(stories->validateScannedCode(link));
    EXPECT_EQ(stories->getCodeFromScannedUri(link), code);
    for (const QString& other : {QStringLiteral("tessaryn://contact-protocol?name=Bob&code=ABCD1234-EFGH5678-IJKL9012"),
                                 QStringLiteral("tessaryn://backup-protocol?code=ABCD1234-EFGH5678-IJKL9012"),
                                 QStringLiteral("ABCD1234-EFGH5678-IJKL9012"), QString()}) {
        SCOPED_TRACE(other.toStdString());
        EXPECT_FALSE(stories->validateScannedCode(other));
    }
}

TEST(DeviceScreenStoriesTest, TheScopedFakeIsTheRegisteredInterfaceForItsScope) {
    ScopedDeviceScreenStories fake;
    EXPECT_EQ(&storyInterface<DeviceScreenStories>(), &*fake);
    EXPECT_EQ(storyInterface<DeviceScreenStories>().getProSetupUrl(3), fake->proSetupUrl);
    EXPECT_EQ(fake->proSetupUrlIndexes, std::vector<int64_t>{3});
}

}  // namespace
