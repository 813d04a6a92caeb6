/*
 * Tests the device list of the current personal vault and the sync statuses of those devices. The
 * list is derived: it follows each published state and each change of the current vault by itself.
 * The statuses are stored in a shared value that a test seeds or fetchPersoDeviceStatuses fills
 * from the vault current at the time. That value outlives a test, so the fixture empties it before
 * and after each one.
 */
#include "ScriptedOrchestrators.h"

#include "business_logic/business_state/devices/PersoDevices.h"
#include "support/RecordingErrorReporter.h"
#include "support/WaitForTask.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace scriptedtest;
using testsupport::waitForTask;

namespace {

// Only the index varies, so comparing whole statuses tells which scripted answer was stored.
DeviceStatus persoDevicesStatus(int64_t deviceIndex) {
    return {deviceIndex, QStringLiteral("6.1.0"), DateTimeValue::fromMilliseconds(1000), DateTimeValue::fromMilliseconds(2000)};
}

class PersoDevicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        perso = ScriptedPersoOrchestrator::make(2, QStringLiteral("Perso"));
        other = ScriptedPersoOrchestrator::make(3, QStringLiteral("Other"));
        pro = ScriptedProOrchestrator::make(5, QStringLiteral("Bank"), QStringLiteral("a@bank.example"));
        installVaults({perso, other}, {pro});
        persoDeviceStatusesState().setValue({});
    }
    void TearDown() override {
        persoDeviceStatusesState().setValue({});
        vaultlisttest::resetVaultListValues();
    }

    // Keeps the published order: devices published as 1, 0 are expected as {1, 0}, not sorted.
    static std::vector<int64_t> listedIndexes() {
        std::vector<int64_t> indexes;
        for (const PersoDeviceState& device : persoDeviceListState().value()) indexes.push_back(device.index);
        return indexes;
    }

    ScopedRecordingReporter reporter;
    std::shared_ptr<ScriptedPersoOrchestrator> perso;
    std::shared_ptr<ScriptedPersoOrchestrator> other;
    std::shared_ptr<ScriptedProOrchestrator> pro;
};

TEST_F(PersoDevicesTest, DeviceListFollowsTheCurrentPersonalVaultWhileUnlocked) {
    EXPECT_TRUE(persoDeviceListState().value().empty());
    perso->publish(persoState({device(1, "Laptop"), device(0, "Phone")}));
    EXPECT_TRUE(persoDeviceListState().value().empty());  // not current yet

    setCurrentVault(2, false);
    EXPECT_EQ(listedIndexes(), (std::vector<int64_t>{1, 0}));
    EXPECT_EQ(persoDeviceListState().value()[0], PersoDeviceState::fromDTO(device(1, "Laptop")));

    // The vault is already current, so the new state must reach the list without selecting it
    // again.
    perso->publish(persoState({device(1, "Laptop"), device(0, "Phone"), device(4, "Desk")}));
    EXPECT_EQ(listedIndexes(), (std::vector<int64_t>{1, 0, 4}));

    waitForTask(perso->lock());  // also clears the current vault
    EXPECT_TRUE(persoDeviceListState().value().empty());

    // Unlocked again, so that only the Pro vault being current can explain the empty list below.
    perso->publish(persoState({device(1, "Laptop")}));
    setCurrentVault(5, true);
    EXPECT_TRUE(persoDeviceListState().value().empty());
}

TEST_F(PersoDevicesTest, DeviceListOfAVaultWhoseOrchestratorIsGoneIsEmpty) {
    perso->publish(persoState({device(1, "Laptop")}));
    setCurrentVault(2, false);
    // Makes sure the list was filled, so that its emptiness below shows a change.
    ASSERT_EQ(listedIndexes().size(), 1u);
    // The index stays current while its lookup now finds nothing; the fixture's own pointer keeps
    // the object alive.
    vaultListOrchestrator().persoVaultOrchestrators.erase(2);
    // The map was edited directly, so the change has to be announced for the list to be computed
    // again.
    vaultStateDidUpdate();
    EXPECT_TRUE(persoDeviceListState().value().empty());
}

TEST_F(PersoDevicesTest, StatusesAreFetchedForTheCurrentPersonalVault) {
    perso->statuses.answer = {persoDevicesStatus(0), persoDevicesStatus(1)};
    waitForTask(fetchPersoDeviceStatuses());  // no current vault: nothing asked
    EXPECT_EQ(perso->statuses.calls, 0);
    EXPECT_TRUE(persoDeviceStatusesState().value().empty());

    setCurrentVault(2, false);
    waitForTask(fetchPersoDeviceStatuses());
    EXPECT_EQ(perso->statuses.calls, 1);
    EXPECT_EQ(persoDeviceStatusesState().value(), perso->statuses.answer);
    EXPECT_TRUE(reporter->reports.empty());
}

TEST_F(PersoDevicesTest, AProVaultCurrentEmptiesTheStatusesWithoutAnyCall) {
    // Seeded so that emptying can be told from never having been filled.
    persoDeviceStatusesState().setValue({persoDevicesStatus(0)});
    setCurrentVault(5, true);
    waitForTask(fetchPersoDeviceStatuses());
    EXPECT_TRUE(persoDeviceStatusesState().value().empty());
    EXPECT_EQ(perso->statuses.calls + other->statuses.calls, 0);
}

TEST_F(PersoDevicesTest, AFailedFetchIsReportedAndKeepsThePreviousStatuses) {
    // Index 7 is in no scripted answer, so finding it afterwards proves the old value was kept.
    persoDeviceStatusesState().setValue({persoDevicesStatus(7)});
    perso->statuses.failure = std::make_exception_ptr(std::runtime_error("server down"));
    setCurrentVault(2, false);
    // The error ends inside the fetch: the caller sees a normal return and the reporter gets the
    // failure.
    EXPECT_NO_THROW(waitForTask(fetchPersoDeviceStatuses()));
    EXPECT_EQ(persoDeviceStatusesState().value(), std::vector<DeviceStatus>{persoDevicesStatus(7)});
    ASSERT_EQ(reporter->reports.size(), 1u);
    EXPECT_EQ(reporter->reports[0].context, QStringLiteral("fetchPersoDeviceStatuses"));
}

TEST_F(PersoDevicesTest, AnAnswerArrivingAfterTheCurrentVaultChangedIsDropped) {
    // Holds the answer for vault 2 back until vault 3 has been fetched. Index 3 is stored first,
    // then the late index 0 arrives and must not replace it.
    testsupport::Gate slow;
    perso->statuses.gate = &slow;
    perso->statuses.answer = {persoDevicesStatus(0)};
    other->statuses.answer = {persoDevicesStatus(3)};

    setCurrentVault(2, false);
    // A QCoro task starts running at once, so this fetch has already asked vault 2 when the next
    // line switches to vault 3.
    QCoro::Task<> first = fetchPersoDeviceStatuses();
    setCurrentVault(3, false);
    waitForTask(fetchPersoDeviceStatuses());
    slow.open();
    // Awaited before the check, so that the late answer has been dealt with by then.
    waitForTask(std::move(first));
    EXPECT_EQ(persoDeviceStatusesState().value(), std::vector<DeviceStatus>{persoDevicesStatus(3)});
}

}  // namespace
