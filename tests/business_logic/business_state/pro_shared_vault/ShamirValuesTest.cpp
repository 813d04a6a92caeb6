/*
 * Checks how Shamir recovery state and the list of devices with a backup travel from Pro
 * orchestrators to the hooks that expose them. The summary tests write status values directly into
 * scripted orchestrators, then trigger a rebuild through the build counter or the vault list. The
 * status hook is tied to a vault index, so it has to switch when another orchestrator takes that
 * index. The device tests go through a real fetch instead, answered by a fake Shamir server or by
 * a scripted error reply.
 */
#include "business_logic/business_state/devices/ScriptedOrchestrators.h"

#include "business_logic/business_state/pro_shared_vault/DevicesWithBackup.h"
#include "business_logic/business_state/pro_shared_vault/ShamirRecoveryRequestsSummary.h"
#include "business_logic/business_state/pro_shared_vault/ShamirRecoveryStatusHook.h"
#include "business_logic/platform_and_web_services/api/pro/ProApiTestFixture.h"
#include "support/FakeProShamir.h"

#include <gtest/gtest.h>

using namespace scriptedtest;

namespace {

// Wraps one status alternative in the shared const pointer that the orchestrator value holds. A
// test that keeps the pointer can check that the hook hands back the same object, not just an
// equal one.
std::shared_ptr<const ShamirRecoveryStatus> shamirValuesStatus(ShamirRecoveryStatus status) {
    return std::make_shared<const ShamirRecoveryStatus>(std::move(status));
}

class ShamirSummaryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Position and vault index differ by 4: pros[0] is vault 4, pros[1] is vault 5 and pros[3]
        // is vault 7. The expectations below use the vault index.
        for (int64_t index = 4; index <= 8; ++index)
            pros.push_back(ScriptedProOrchestrator::make(index, QStringLiteral("Bank ") + QString::number(index),
                                                         QStringLiteral("user@bank.example")));
        installVaults({ScriptedPersoOrchestrator::make(2, QStringLiteral("Perso"))}, pros);
    }
    void TearDown() override { vaultlisttest::resetVaultListValues(); }

    std::vector<std::shared_ptr<ScriptedProOrchestrator>> pros;
};

TEST_F(ShamirSummaryTest, OnlyMissingSharesAndReadyRecoveriesAreListed) {
    UsePendingShamirRecoveryRequests hook;
    EXPECT_TRUE(hook.requests().empty());
    MissingShares refused;
    // A refusal does not take missing shares off the pending list; the flag is passed on through
    // commonInfo().
    refused.isRefused = true;
    RecoveryReady ready;
    ready.openShares = {QStringLiteral("c2hhcmUtc2VjcmV0")};
    const DateTimeValue fetchedAt = DateTimeValue::fromMilliseconds(1'700'000'000'000, true);

    pros[0]->shamirRecoveryStatus.setValue(shamirValuesStatus(RecoveryNotStarted{}));
    pros[1]->shamirRecoveryStatus.setValue(shamirValuesStatus(refused));
    pros[1]->shamirRecoveryStatusFetchedAt.setValue(fetchedAt);
    pros[2]->shamirRecoveryStatus.setValue(shamirValuesStatus(RecoveryNotAvailable{}));
    pros[3]->shamirRecoveryStatus.setValue(shamirValuesStatus(ready));
    EXPECT_TRUE(hook.requests().empty());  // built again only when the counter moves
    incrementShamirRecoveryRequestsSummaryBuildCounter();

    // Of the five vaults, 5 (missing shares) and 7 (ready) remain, in index order. Vault 4 has not
    // started, vault 6 is not available and vault 8 never received a status.
    ASSERT_EQ(hook.requests().size(), 2u);
    const PendingShamirStatus& first = hook.requests()[0];
    EXPECT_EQ(first.vaultIndex, 5);
    EXPECT_FALSE(first.isReady());
    EXPECT_TRUE(first.commonInfo().isRefused);
    EXPECT_EQ(first.fetchedAt, fetchedAt);
    EXPECT_EQ(first.vaultNameParts, (std::array<QString, 2>{QStringLiteral("Bank 5"), QStringLiteral("user@bank.example")}));
    EXPECT_EQ(hook.requests()[1].vaultIndex, 7);
    EXPECT_TRUE(hook.requests()[1].isReady());
    // The text form of a ready request must leave out the open share that was put in it above.
    EXPECT_FALSE(hook.requests()[1].toString().contains(QStringLiteral("c2hhcmUtc2VjcmV0")));

    // The vault list changing builds it again too.
    vaultListOrchestrator().proVaultOrchestrators.erase(5);
    // The map was edited directly, so the list state has to be recomputed before the hook can
    // learn that vault 5 is gone.
    vaultListOrchestrator().recomputeState();
    ASSERT_EQ(hook.requests().size(), 1u);
    EXPECT_EQ(hook.requests()[0].vaultIndex, 7);
}

TEST_F(ShamirSummaryTest, TheStatusHookFollowsTheVaultsThreeValues) {
    UseShamirRecoveryStatus hook(5);
    int changes = 0;
    // Connected after construction, so the counter covers just the value changes made below.
    QObject::connect(&hook, &UseShamirRecoveryStatus::changed, [&changes] { ++changes; });
    EXPECT_TRUE(hook.hasVault());
    EXPECT_EQ(hook.status(), nullptr);
    EXPECT_FALSE(hook.fetchedAt());
    EXPECT_FALSE(hook.fetchFailed());

    pros[1]->shamirRecoveryStatusFetchFailed.setValue(true);
    EXPECT_TRUE(hook.fetchFailed());
    const auto status = shamirValuesStatus(RecoveryNotStarted{});
    pros[1]->shamirRecoveryStatus.setValue(status);
    pros[1]->shamirRecoveryStatusFetchedAt.setValue(DateTimeValue::fromMilliseconds(1'700'000'000'000, true));
    pros[1]->shamirRecoveryStatusFetchFailed.setValue(false);
    // This compares pointers, so the hook must expose the very status object that was set on the
    // orchestrator.
    EXPECT_EQ(hook.status(), status);
    EXPECT_EQ(hook.fetchedAt(), DateTimeValue::fromMilliseconds(1'700'000'000'000, true));
    EXPECT_FALSE(hook.fetchFailed());
    // One signal for each of the four setValue calls: failed flag raised, status set, fetch time
    // set, failed flag lowered.
    EXPECT_EQ(changes, 4);

    // Another orchestrator takes the index: its values; the vault gone: the defaults.
    auto replacement = ScriptedProOrchestrator::make(5, QStringLiteral("Bank 5"), QStringLiteral("user@bank.example"));
    replacement->shamirRecoveryStatusFetchFailed.setValue(true);
    vaultListOrchestrator().proVaultOrchestrators[5] = replacement;
    vaultListOrchestrator().recomputeState();
    // The replacement has no status but a raised failure flag, the reverse of what the hook showed
    // before. A value kept from the old orchestrator would therefore be noticed.
    EXPECT_EQ(hook.status(), nullptr);
    EXPECT_TRUE(hook.fetchFailed());
    vaultListOrchestrator().proVaultOrchestrators.erase(5);
    vaultListOrchestrator().recomputeState();
    EXPECT_FALSE(hook.hasVault());
    EXPECT_FALSE(hook.fetchFailed());
    UseShamirRecoveryStatus none(42);
    EXPECT_FALSE(none.hasVault());
}

class DevicesWithBackupTest : public proapitest::ProApiTest {
protected:
    void SetUp() override {
        // The base class must run first, because the fake Shamir server is built on its pro object
        // and the orchestrator takes its api.
        ProApiTest::SetUp();
        shamir = std::make_unique<testsupport::FakeProShamir>(*pro);
        orchestrator = ScriptedProOrchestrator::make(proapitest::kVaultIndex, QStringLiteral("Company"),
                                                     QStringLiteral("alice@company.example"));
        orchestrator->api = api;
        installVaults({}, {orchestrator});
    }
    void TearDown() override {
        // Teardown runs in the opposite order to setup: the vault list lets go of the orchestrator
        // first, and shamir is destroyed before the base class tears down the pro object it was
        // built on.
        vaultlisttest::resetVaultListValues();
        orchestrator.reset();
        shamir.reset();
        ProApiTest::TearDown();
    }

    std::unique_ptr<testsupport::FakeProShamir> shamir;
    std::shared_ptr<ScriptedProOrchestrator> orchestrator;
};

TEST_F(DevicesWithBackupTest, TheHookFetchesOnFirstUseAndFollowsTheOrchestratorsValues) {
    shamir->state().devicesWithBackup =
        Json::array({Json{{"id", "d2"}, {"name", "Office PC"}, {"type", "desktop"}, {"osFamily", "linux"}}});
    UseProDevicesWithBackup hook(proapitest::kVaultIndex);
    // Constructing the hook starts the fetch but does not wait for it, so the test spins until a
    // list has arrived.
    testsupport::spinUntil([&] { return hook.devices() != nullptr; });
    // The device keeps the name, type and OS family of the served entry; the served id "d2" has no
    // counterpart in the expected value.
    EXPECT_EQ(*hook.devices(), (std::vector<DeviceWithBackup>{{QStringLiteral("Office PC"), QStringLiteral("desktop"),
                                                               QStringLiteral("linux")}}));
    EXPECT_FALSE(hook.fetchFailed());

    UseProDevicesWithBackup none(42);  // no Pro vault has that index
    EXPECT_EQ(none.devices(), nullptr);
    EXPECT_FALSE(none.fetchFailed());
}

TEST_F(DevicesWithBackupTest, AFailedFetchDropsTheListAndRaisesTheFlag) {
    // Starts from an empty but non-null list, so that the null checked below proves the failed
    // fetch dropped it.
    orchestrator->devicesWithBackup.setValue(std::make_shared<const std::vector<DeviceWithBackup>>());
    pro->reply(QStringLiteral("get-devices-with-backup"), testsupport::FakeReply::json(500, Json::object()));
    // The failure must not escape from the awaited task; it shows up in the orchestrator's flag
    // and in the error report instead.
    EXPECT_NO_THROW(wait(fetchProDevicesWithBackup(proapitest::kVaultIndex)));
    EXPECT_EQ(orchestrator->devicesWithBackup.value(), nullptr);
    EXPECT_TRUE(orchestrator->devicesWithBackupFetchFailed.value());
    bool reported = false;
    // Looks for the expected context among the reports, so the check does not depend on their
    // number or order.
    for (const auto& report : m_reporter->reports)
        reported = reported || report.context == QStringLiteral("fetchProDevicesWithBackup");
    EXPECT_TRUE(reported);
}

}  // namespace
