#include "business_logic/services/autolocked_vault/AutolockedVault.h"

#include "support/FakeAppTimers.h"
#include "support/RecordingErrorReporter.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <stdexcept>
#include <vector>

using testsupport::FakeAppTimers;

namespace {

class AutolockedVaultTest : public ::testing::Test {
protected:
    // A vault whose lock records that it started (and what onAutolock saw then).
    AutolockedVault vault{[this]() -> QCoro::Task<> {
        trail.push_back("lock");
        if (lockFails) throw std::runtime_error("lock failed");
        co_return;
    }};
    std::vector<std::string> trail;
    bool lockFails = false;
    FakeAppTimers timers;
    ScopedRecordingReporter reporter;
};

TEST_F(AutolockedVaultTest, ExpiryLogsThenStartsTheLockThenRunsTheCallbackAndKeepsTheFiredTimer) {
    vault.setAutolockTimer(300, [this] { trail.push_back("onAutolock"); });
    ASSERT_EQ(timers.activeCount(), 1u);
    EXPECT_EQ(timers.active(0)->interval, std::chrono::seconds(300));
    EXPECT_EQ(timers.active(0)->mode, AppTimer::Mode::singleShot);
    EXPECT_TRUE(vault.hasPendingAutolock());
    EXPECT_TRUE(trail.empty());

    FakeAppTimers::fire(timers.active(0));

    EXPECT_EQ(trail, (std::vector<std::string>{"lock", "onAutolock"}));
    EXPECT_EQ(reporter->logs, QStringList{QStringLiteral("Autolock delay (300 s) expired. Locking.")});
    EXPECT_TRUE(vault.autolockTimer);
    EXPECT_EQ(vault.autolockDelayInSeconds, 300);
    EXPECT_FALSE(vault.hasPendingAutolock());

    // After expiry a reset arms nothing.
    vault.resetAutolockDelay();
    EXPECT_EQ(timers.all().size(), 1u);
    EXPECT_EQ(timers.activeCount(), 0u);
}

TEST_F(AutolockedVaultTest, ArmingAgainReplacesThePendingTimerAndResetStartsTheFullDelayAnew) {
    vault.setAutolockTimer(60, [this] { trail.push_back("first"); });
    vault.setAutolockTimer(30, [this] { trail.push_back("second"); });
    EXPECT_EQ(timers.activeCount(), 1u);
    EXPECT_EQ(timers.active(0)->interval, std::chrono::seconds(30));

    vault.resetAutolockDelay();
    ASSERT_EQ(timers.all().size(), 3u);
    EXPECT_EQ(timers.activeCount(), 1u);
    EXPECT_TRUE(timers.all()[2]->active);
    EXPECT_EQ(timers.all()[2]->interval, std::chrono::seconds(30));

    FakeAppTimers::fire(timers.all()[2]);
    EXPECT_EQ(trail, (std::vector<std::string>{"lock", "second"}));
}

TEST_F(AutolockedVaultTest, ResetWithoutTimerOrCallbackAndCancelClearEverything) {
    vault.resetAutolockDelay();
    EXPECT_TRUE(timers.all().empty());

    // A timer without a recorded callback is not reset.
    vault.setAutolockTimer(45, nullptr);
    vault.resetAutolockDelay();
    EXPECT_EQ(timers.all().size(), 1u);

    vault.setAutolockTimer(45, [this] { trail.push_back("onAutolock"); });
    vault.cancelAutolockTimer();
    EXPECT_EQ(timers.activeCount(), 0u);
    EXPECT_FALSE(vault.autolockTimer);
    EXPECT_FALSE(vault.autolockDelayInSeconds);
    EXPECT_FALSE(vault.onAutolock);
    vault.resetAutolockDelay();
    EXPECT_EQ(timers.activeCount(), 0u);
    EXPECT_TRUE(trail.empty());
}

TEST_F(AutolockedVaultTest, ALockThatFailsIsReportedAndTheCallbackStillRuns) {
    lockFails = true;
    vault.setAutolockTimer(0, [this] { trail.push_back("onAutolock"); });
    EXPECT_EQ(timers.active(0)->interval, std::chrono::milliseconds(0));
    FakeAppTimers::fire(timers.active(0));
    EXPECT_EQ(trail, (std::vector<std::string>{"lock", "onAutolock"}));
    ASSERT_EQ(reporter->reports.size(), 1u);
    EXPECT_EQ(reporter->reports[0].context, QStringLiteral("AutolockedVault.lock"));
}

TEST_F(AutolockedVaultTest, TheCallbackMayCancelOrArmAgainDuringExpiry) {
    vault.setAutolockTimer(30, [this] {
        vault.cancelAutolockTimer();
        vault.setAutolockTimer(30, nullptr);
    });
    FakeAppTimers::fire(timers.active(0));
    EXPECT_EQ(timers.activeCount(), 1u);
    EXPECT_FALSE(vault.onAutolock);
}

// The real timers: a delay of 0 fires on the next turn of the event loop, and
// a timer destroyed by its own callback is safe.
TEST(AutolockedVaultQtTimerTest, DelayZeroLocksOnTheNextTurnOfTheEventLoop) {
    ScopedRecordingReporter reporter;
    int locks = 0;
    AutolockedVault vault([&locks]() -> QCoro::Task<> {
        ++locks;
        co_return;
    });
    bool called = false;
    vault.setAutolockTimer(0, [&] {
        called = true;
        vault.cancelAutolockTimer();  // destroys the timer that is running
    });
    EXPECT_EQ(locks, 0);
    for (int i = 0; i < 100 && !called; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(called);
    EXPECT_EQ(locks, 1);
    EXPECT_FALSE(vault.autolockTimer);
}

}  // namespace
