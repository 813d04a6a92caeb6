// Revoking another device of the current personal vault against the fake
// personal server: the other devices learn it through the vault's log, then
// the server revokes it.

#include "business_logic/stories/perso_vault_creation/PersoStoriesTestFixture.h"

#include "business_logic/stories/devices/DeviceStories.h"

using namespace persostorytest;
using testsupport::runTask;

namespace {

// Adds a second device and a recorded revocation to the shared personal vault fixture, whose trail
// and fake server the helpers use.
class PersoDeviceStoriesTest : public PersoStoriesTest {
protected:
    // Device A with a second device, "phone" (index 2), in its log.
    std::shared_ptr<PersoVaultEngine> vaultWithAPhone() {
        // The phone never runs as an engine: its addition event is encrypted with the vault's own
        // sync key, put straight into the server's log, and pulled in by the synchronisation. The
        // key is stored as base64 and must be decoded to raw bytes first. Clearing the trail
        // leaves only entries made by the test itself.
        const auto vault = createDeviceA();
        const PersoVaultMetadata& metadata = vault->rawContent->metadata;
        const TessarynEvent phone =
            DeviceAdditionEvent{2, QStringLiteral("phone"), QStringLiteral("7.0.0"), enginetest::kEngineTestDate};
        fake.state().appendEvent(*metadata.syncID,
                                 TessarynCryptographyV2::encryptWithSecretKey(
                                     QString::fromStdString(phone.toJson().dump()),
                                     QByteArray::fromBase64(metadata.syncKey.toLatin1())),
                                 2);
        runTask(vault->launchDeviceSynchro());
        trail.clear();
        return vault;
    }
    // Records the confirmation prompt and the outcome in order; confirms is the answer given to
    // the prompt.
    void revoke(const PersoDeviceState& device, bool confirms) {
        runTask(DeviceStories::storyRevokePersoDevice(
            device,
            [this, confirms]() -> QCoro::Task<bool> {
                trail << QStringLiteral("confirm");
                co_return confirms;
            },
            [this] { trail << QStringLiteral("success"); },
            [this](const QString& name) { trail << QStringLiteral("error ") + name; }));
    }
    // Matches both the event type and the device index, so the phone's own addition event, also
    // index 2, does not count.
    static bool holdsRemovalOf(const RawPersoVaultContent& content, int64_t deviceIndex) {
        for (const auto& [index, event] : content.eventList) {
            if (const auto* removal = event.getIf<DeviceRemovalEvent>(); removal && removal->index == deviceIndex) {
                return true;
            }
        }
        return false;
    }
};

}  // namespace

// Refusing comes first, on the same vault: the trail stops at "confirm" and no request leaves.
// Accepting then has to show in three places: the request body, the vault's event list and the
// server's device record.
TEST_F(PersoDeviceStoriesTest, ARevokedDeviceLeavesTheLogAndTheServer) {
    const auto vault = vaultWithAPhone();
    const PersoDeviceState phone{2, QStringLiteral("phone"), QStringLiteral("7.0.0"), enginetest::kEngineTestDate};
    revoke(phone, false);
    EXPECT_EQ(trail, QStringList{QStringLiteral("confirm")});
    EXPECT_EQ(fake.countOf(QStringLiteral("revoke-device")), 0u);

    trail.clear();
    revoke(phone, true);
    EXPECT_EQ(trail, (QStringList{QStringLiteral("confirm"), QStringLiteral("success")}));
    ASSERT_EQ(fake.countOf(QStringLiteral("revoke-device")), 1u);
    EXPECT_EQ(fake.bodiesOf(QStringLiteral("revoke-device"))[0]["deviceToRevokeIndex"], 2);
    EXPECT_TRUE(holdsRemovalOf(*vault->rawContent, 2));
    EXPECT_TRUE(fake.state().onlyVault().devices.at(2).revoked);
}

TEST_F(PersoDeviceStoriesTest, AFailedRevocationNamesTheDevice) {
    vaultWithAPhone();
    // The fault strikes before the server applies the revocation. The error callback receives the
    // device's name, hence "error phone", and the failure is reported once under the story's name.
    fake.serverErrorNext(QStringLiteral("revoke-device"), testsupport::FaultTiming::beforeEffect);
    revoke(PersoDeviceState{2, QStringLiteral("phone"), QStringLiteral("7.0.0"), enginetest::kEngineTestDate}, true);
    EXPECT_EQ(trail, (QStringList{QStringLiteral("confirm"), QStringLiteral("error phone")}));
    EXPECT_EQ(reportsUnder(QStringLiteral("storyRevokePersoDevice")), 1u);
}
