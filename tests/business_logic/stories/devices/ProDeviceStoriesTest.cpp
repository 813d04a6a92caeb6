// Revoking and renaming the devices of the current Pro vault against the fake
// Pro server: this device's revocation removes the vault from the machine,
// another's refreshes the device list, and a rename refreshes it only once
// the server accepted the name.

#include "business_logic/stories/pro_vault/ProVaultEngineTestFixture.h"

#include "business_logic/business_state/app_indicators/LoadingState.h"
#include "business_logic/business_state/app_indicators/SyncState.h"
#include "business_logic/business_state/devices/ProDevices.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/stories/devices/DeviceStories.h"

#include "business_logic/platform_and_web_services/local_filesystem/TessarynFiles.h"

using namespace proenginetest;
using testsupport::FakeReply;

namespace {

Json proDeviceJson(const char* id, const char* name) {
    return Json{{"deviceId", id},     {"deviceName", name},     {"createdAt", "2024-01-02T03:04:05.000Z"},
                {"osFamily", "linux"}, {"osNameAndVersion", "Debian 12"}, {"appVersion", "1.0.0"}};
}

// Runs the device stories on a real engine that is the current Pro vault. A story's callbacks
// append to trail, so one list comparison tells which of them ran and in what order.
class ProDeviceStoriesTest : public ProEngineTest {
protected:
    void SetUp() override {
        ProEngineTest::SetUp();
        unlockEngine(proContentOf({}));
        vaultListOrchestrator().resetForTests();
        // recomputeState() needs the vault in two places first: its description in the raw list
        // and the engine in proVaultOrchestrators, under the same index. The next index lies one
        // above it, so it is not handed out again.
        vaultListOrchestrator().setRawVaultList(PersistableVaultList::empty().copyWith(
            kVaultIndex + 1, std::vector<PersoVaultPublicDescription>{},
            std::vector<ProVaultPublicDescription>{engine->description()}));
        vaultListOrchestrator().proVaultOrchestrators[kVaultIndex] = engine;
        vaultListOrchestrator().recomputeState();
        setCurrentVault(kVaultIndex, true);
        pro->state().devices = Json::array({proDeviceJson("device-alice-1", "Alice's laptop"),
                                            proDeviceJson("device-alice-2", "Alice's phone")});
        resetProDevices();
        hideLoader();
    }
    void TearDown() override {
        // Checked before anything is reset, so that a story which leaves its loader shown fails in
        // its own test. SetUp() hides the loader, which keeps it out of the next one.
        EXPECT_FALSE(loadingStateNotifier().value().shown) << "the loader is still shown";
        testsupport::drainEvents();
        resetProDevices();
        vaultListOrchestrator().resetForTests();
        ProEngineTest::TearDown();
    }

    // Reads the server's present state, so an earlier rename shows in the result. An id the server
    // does not know gives a device named Unknown instead of a failure, which lets a test target a
    // device that does not exist.
    ProAuthorizedDevice device(const char* id) const {
        for (const Json& d : pro->state().devices) {
            if (d["deviceId"] == id) return ProAuthorizedDevice::fromMap(d);
        }
        return ProAuthorizedDevice::fromMap(proDeviceJson(id, "Unknown"));
    }
    // Runs the revocation to its end with the answer to the confirmation fixed in advance. The
    // error callback adds the name it was given to the trail.
    void revoke(const ProAuthorizedDevice& target, bool confirms) {
        wait(DeviceStories::storyRevokeProDevice(
            target,
            [this, confirms]() -> QCoro::Task<bool> {
                trail << QStringLiteral("confirm");
                co_return confirms;
            },
            [this] {
                // Told before the vault goes.
                trail << QStringLiteral("loggedOut (listed %1)").arg(proVault(kVaultIndex) != nullptr);
            },
            [this] { trail << QStringLiteral("success"); },
            [this](const QString& name) { trail << QStringLiteral("error ") + name; }));
    }
    void rename(const ProAuthorizedDevice& target, const QString& name) {
        wait(DeviceStories::storyEditProDeviceName(target, name, [this] { trail << QStringLiteral("success"); },
                                                   [this] { trail << QStringLiteral("error"); }));
    }
    QStringList listedNames() const {
        QStringList names;
        for (const ProAuthorizedDevice& d : proDevices().value()) names << d.deviceName;
        return names;
    }
    std::size_t listFetches() const { return pro->countOf(QStringLiteral("get-authorized-devices")); }

    QStringList trail;
};

}  // namespace

TEST_F(ProDeviceStoriesTest, ARenameRefreshesTheListOnlyOnceTheServerAcceptedIt) {
    // The server has no device-alice-9 and refuses the rename, so the list is not fetched and the
    // indicator ends at failure.
    rename(device("device-alice-9"), QStringLiteral("Tablet"));
    EXPECT_EQ(trail, QStringList{QStringLiteral("error")});
    EXPECT_EQ(listFetches(), 0u);
    EXPECT_EQ(synchronizationState().value(), SyncState::failure);

    trail.clear();
    rename(device("device-alice-2"), QStringLiteral("Tablet"));
    EXPECT_EQ(trail, QStringList{QStringLiteral("success")});
    EXPECT_EQ(listFetches(), 1u);
    EXPECT_EQ(synchronizationState().value(), SyncState::success);
    EXPECT_EQ(listedNames(), (QStringList{QStringLiteral("Alice's laptop"), QStringLiteral("Tablet")}));
    const auto requests = pro->http().requests();
    // Asserted because size() - 2 below would wrap around on fewer than two requests. The last two
    // requests then give the order: rename, then fetch.
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests.back().path, testsupport::FakeProServer::pathOf(QStringLiteral("get-authorized-devices")));
    EXPECT_EQ(requests[requests.size() - 2].path, testsupport::FakeProServer::pathOf(QStringLiteral("rename-device")));
    std::size_t reported = 0;
    // Counted over both renames: the 1 is the refused one, and the accepted one adds no report.
    for (const auto& report : m_reporter->reports) reported += report.context == QStringLiteral("storyEditProDeviceName");
    EXPECT_EQ(reported, 1u);
}

TEST_F(ProDeviceStoriesTest, RevokingAnotherDeviceRefreshesTheList) {
    // Declined at the confirmation, the story sends no request and tells neither success nor
    // error.
    revoke(device("device-alice-2"), false);
    EXPECT_EQ(trail, QStringList{QStringLiteral("confirm")});
    EXPECT_EQ(pro->countOf(QStringLiteral("revoke-device")), 0u);

    trail.clear();
    revoke(device("device-alice-2"), true);
    EXPECT_EQ(trail, (QStringList{QStringLiteral("confirm"), QStringLiteral("success")}));
    EXPECT_EQ(pro->state().revokedDevices, std::vector<QString>{QStringLiteral("device-alice-2")});
    EXPECT_EQ(listFetches(), 1u);
    EXPECT_EQ(listedNames(), QStringList{QStringLiteral("Alice's laptop")});
    EXPECT_TRUE(proVault(kVaultIndex));

    trail.clear();
    // This device's own revocation is answered with 500. The vault has to stay listed, since it
    // may go only after the server has accepted.
    pro->http().injectFault("POST", testsupport::FakeProServer::pathOf(QStringLiteral("revoke-device")),
                            FakeReply::json(500, Json{{"error", "boom"}}));
    revoke(device("device-alice-1"), true);
    EXPECT_EQ(trail, (QStringList{QStringLiteral("confirm"), QStringLiteral("error Alice's laptop")}));
    EXPECT_TRUE(proVault(kVaultIndex));
}

TEST_F(ProDeviceStoriesTest, RevokingThisDeviceLogsOutAndRemovesTheVault) {
    const QString vaultFiles = QStringLiteral("vault%1.").arg(kVaultIndex);
    // Without this check the one for absent files at the end would also pass if none had ever been
    // written.
    ASSERT_TRUE(TessarynFiles::hasFileStartingWith(vaultFiles));  // the device key pair

    revoke(device("device-alice-1"), true);
    // The 1 is a bool formatted by arg(): the vault was still listed when loggedOut ran.
    EXPECT_EQ(trail, (QStringList{QStringLiteral("confirm"), QStringLiteral("loggedOut (listed 1)"),
                                  QStringLiteral("success")}));
    EXPECT_EQ(pro->state().revokedDevices, std::vector<QString>{QStringLiteral("device-alice-1")});
    EXPECT_FALSE(proVault(kVaultIndex));
    EXPECT_TRUE(vaultListOrchestrator().rawVaultList().proVaultList.empty());
    EXPECT_EQ(currentVault().value(), std::nullopt);
    EXPECT_FALSE(TessarynFiles::hasFileStartingWith(vaultFiles));
    EXPECT_EQ(listFetches(), 0u);
}
