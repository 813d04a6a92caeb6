/*
 * Tests the authorized devices of the current Pro vault, the rule that decides whether a user
 * needs more devices, and the hooks that follow both. fetchProDevices asks the current Pro vault
 * and updates shared values; UseProDevices presents the outcome as loading, error or a list.
 * UseNeedsMoreDevices combines that outcome with the personal device list and the Pro vault's
 * Shamir backup flag. The shared values outlive a test, so the fixture resets them on both sides
 * of each one.
 */
#include "ScriptedOrchestrators.h"

#include "business_logic/business_state/devices/DeviceHooks.h"
#include "business_logic/business_state/devices/PersoDevices.h"
#include "business_logic/business_state/devices/ProDevices.h"
#include "support/RecordingErrorReporter.h"
#include "support/WaitForTask.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace scriptedtest;
using testsupport::waitForTask;

namespace {

// Everything derives from the id, so equal ids give equal devices.
ProAuthorizedDevice proDevicesDevice(const QString& id) {
    ProAuthorizedDevice device;
    device.deviceId = id;
    device.deviceName = QStringLiteral("Device ") + id;
    return device;
}

// The ids run from "0" to count - 1. A count of zero gives an empty list, which the rule treats
// differently from a list still loading.
ProDevicesList proDevicesListOf(int count) {
    ProDevicesList list;
    for (int i = 0; i < count; ++i) list.devices.push_back(proDevicesDevice(QString::number(i)));
    return list;
}

// One line of the rule's truth table. The personal side is just a count, while the Pro side also
// tells loading and error apart from a list.
struct NeedsMoreDevicesRow {
    const char* name;
    std::size_t persoDevices;
    ProDevicesResult pro;
    bool hasShamirBackup;
    bool expected;
};

TEST(NeedsMoreDevicesTest, RuleOverPersonalAndProDevices) {
    // With at least one personal device the personal count decides alone: 1 needs more, 2 does
    // not, whatever the Pro side says. With none, the Pro list decides: a single device needs more
    // unless there is a Shamir backup, and two are enough. Loading and error give false, since the
    // number of devices is not known then.
    const std::vector<NeedsMoreDevicesRow> rows = {
        {"one personal device", 1, ProDevicesLoading{}, false, true},
        {"two personal devices", 2, ProDevicesLoading{}, false, false},
        {"personal list wins over the Pro list", 2, proDevicesListOf(1), false, false},
        {"one Pro device without Shamir backup", 0, proDevicesListOf(1), false, true},
        {"one Pro device with Shamir backup", 0, proDevicesListOf(1), true, false},
        {"two Pro devices", 0, proDevicesListOf(2), false, false},
        {"no Pro device", 0, proDevicesListOf(0), false, true},
        {"Pro list loading", 0, ProDevicesLoading{}, false, false},
        {"Pro list in error", 0, ProDevicesError{}, false, false},
    };
    for (const NeedsMoreDevicesRow& row : rows) {
        // Adds the row's name to a failure message, as the rows share one expectation.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(needsMoreDevices(row.persoDevices, row.pro, row.hasShamirBackup), row.expected);
    }
}

class ProDevicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        perso = ScriptedPersoOrchestrator::make(2, QStringLiteral("Perso"));
        pro = ScriptedProOrchestrator::make(5, QStringLiteral("Bank"), QStringLiteral("a@bank.example"));
        otherPro = ScriptedProOrchestrator::make(6, QStringLiteral("Other"), QStringLiteral("b@other.example"));
        installVaults({perso}, {pro, otherPro});
        resetProDevices();
    }
    void TearDown() override {
        resetProDevices();
        vaultlisttest::resetVaultListValues();
    }

    ScopedRecordingReporter reporter;
    std::shared_ptr<ScriptedPersoOrchestrator> perso;
    std::shared_ptr<ScriptedProOrchestrator> pro;
    std::shared_ptr<ScriptedProOrchestrator> otherPro;
};

TEST_F(ProDevicesTest, FetchOfTheCurrentProVaultGoesFromLoadingToTheList) {
    // Created before any vault is current and read again after the fetch, so the test also shows
    // that the hook updates itself.
    UseProDevices hook;
    EXPECT_TRUE(std::holds_alternative<ProDevicesLoading>(hook.result()));
    pro->devices.answer = {proDevicesDevice("d1"), proDevicesDevice("d2")};
    setCurrentVault(5, true);
    waitForTask(fetchProDevices());
    ASSERT_TRUE(std::holds_alternative<ProDevicesList>(hook.result()));
    EXPECT_EQ(std::get<ProDevicesList>(hook.result()).devices, pro->devices.answer);
}

TEST_F(ProDevicesTest, AFailedFetchShowsTheErrorAndKeepsTheLastList) {
    UseProDevices hook;
    pro->devices.answer = {proDevicesDevice("d1")};
    setCurrentVault(5, true);
    waitForTask(fetchProDevices());
    pro->devices.failure = std::make_exception_ptr(std::runtime_error("server down"));
    // The failure is not passed on to the caller; it shows in the hook's result and in the
    // reporter.
    EXPECT_NO_THROW(waitForTask(fetchProDevices()));
    EXPECT_TRUE(std::holds_alternative<ProDevicesError>(hook.result()));
    EXPECT_FALSE(isLoadingProDevices().value());
    // The device of the first fetch is still stored, although the hook shows the error instead of
    // the list.
    EXPECT_EQ(proDevices().value().size(), 1u);
    ASSERT_EQ(reporter->reports.size(), 1u);
    EXPECT_EQ(reporter->reports[0].context, QStringLiteral("fetchProDevices"));

    pro->devices.failure = nullptr;  // the next fetch clears the error
    waitForTask(fetchProDevices());
    EXPECT_TRUE(std::holds_alternative<ProDevicesList>(hook.result()));
}

TEST_F(ProDevicesTest, APersonalVaultCurrentEmptiesTheListAndLeavesItLoading) {
    // Seeded so that the emptying below is visible.
    proDevices().setValue({proDevicesDevice("d1")});
    UseProDevices hook;
    setCurrentVault(2, false);
    waitForTask(fetchProDevices());
    EXPECT_TRUE(proDevices().value().empty());
    // Loading and not an empty list, which the rule for more devices would count as having none.
    EXPECT_TRUE(std::holds_alternative<ProDevicesLoading>(hook.result()));
    EXPECT_EQ(pro->devices.calls, 0);
}

TEST_F(ProDevicesTest, AnAnswerForAVaultNoLongerCurrentIsDropped) {
    // The fetch for vault 5 waits here while vault 6 answers "new"; "old" then arrives late and
    // must not replace it.
    testsupport::Gate slow;
    pro->devices.gate = &slow;
    pro->devices.answer = {proDevicesDevice("old")};
    otherPro->devices.answer = {proDevicesDevice("new")};
    setCurrentVault(5, true);
    // Starts at once and has asked vault 5 before the next line makes vault 6 current.
    QCoro::Task<> first = fetchProDevices();
    setCurrentVault(6, true);
    waitForTask(fetchProDevices());
    slow.open();
    // The late answer must have been handled before the list is compared.
    waitForTask(std::move(first));
    EXPECT_EQ(proDevices().value(), otherPro->devices.answer);
}

TEST_F(ProDevicesTest, NeedsMoreDevicesFollowsTheListsAndTheShamirBackup) {
    // One hook lives through the whole test, so each check depends on it following the change just
    // made.
    UseNeedsMoreDevices hook;
    EXPECT_FALSE(hook.value());  // nothing current, Pro list loading

    perso->publish(persoState({device(0, "Phone")}));
    setCurrentVault(2, false);
    EXPECT_TRUE(hook.value());
    perso->publish(persoState({device(0, "Phone"), device(1, "Laptop")}));
    EXPECT_FALSE(hook.value());

    pro->devices.answer = {proDevicesDevice("d1")};
    // With a Pro vault current the personal list is empty, so the decision passes to the Pro list,
    // which has not been fetched yet.
    setCurrentVault(5, true);
    EXPECT_FALSE(hook.value());  // still loading
    waitForTask(fetchProDevices());
    // One Pro device and no backup; the flag then switches the answer off and on without another
    // fetch.
    EXPECT_TRUE(hook.value());
    pro->hasShamirBackup.setValue(true);
    EXPECT_FALSE(hook.value());
    pro->hasShamirBackup.setValue(false);
    EXPECT_TRUE(hook.value());
    pro->devices.failure = std::make_exception_ptr(std::runtime_error("server down"));
    waitForTask(fetchProDevices());
    // The device from the earlier fetch is still stored, but an error result means that more
    // devices are not asked for.
    EXPECT_FALSE(hook.value());
}

TEST_F(ProDevicesTest, CurrentDeviceHooksFollowTheCurrentVault) {
    // The fake reports a current device only while its vault is unlocked, so the state published
    // next is needed too.
    perso->currentDeviceIndex = 1;
    perso->publish(persoState({device(0, "Phone"), device(1, "Laptop")}));
    UsePersoIsCurrentDevice personal(1);
    UseProIsCurrentDevice proListening(QStringLiteral("device-5"), true);
    // With false the hook keeps what it read when it was made. No vault was current then, so it
    // stays false even when vault 5 becomes current, unlike the listening one.
    UseProIsCurrentDevice proReadOnce(QStringLiteral("device-5"), false);
    EXPECT_FALSE(personal.value());
    setCurrentVault(2, false);
    EXPECT_TRUE(personal.value());
    EXPECT_FALSE(proListening.value());
    setCurrentVault(5, true);
    EXPECT_FALSE(personal.value());
    EXPECT_TRUE(proListening.value());
    EXPECT_FALSE(proReadOnce.value());
    // "device-5" is the current device under vault 5, so moving to another Pro vault turns the
    // listening hook off again.
    setCurrentVault(6, true);
    EXPECT_FALSE(proListening.value());
}

TEST_F(ProDevicesTest, DeviceStatusHookGivesTheFirstStatusOfThatDevice) {
    // Both statuses carry device index 1; the first in the list wins, although the second has the
    // later times.
    const DeviceStatus first{1, QStringLiteral("6.0.0"), DateTimeValue::fromMilliseconds(1), DateTimeValue::fromMilliseconds(2)};
    const DeviceStatus second{1, QStringLiteral("6.1.0"), DateTimeValue::fromMilliseconds(3), DateTimeValue::fromMilliseconds(4)};
    // A value of the personal side, so this test empties it itself before and after use.
    persoDeviceStatusesState().setValue({});
    UsePersoDeviceStatus hook(1);
    EXPECT_FALSE(hook.status().has_value());
    persoDeviceStatusesState().setValue({first, second});
    EXPECT_EQ(hook.status(), first);
    persoDeviceStatusesState().setValue({});
}

}  // namespace
