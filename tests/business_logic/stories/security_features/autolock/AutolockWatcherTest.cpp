/*
 * Checks that hiding the application arms one timer for each unlocked vault, and that showing it
 * cancels them. Fake timers let a test inspect the delays and fire an expiry by hand; the last
 * test uses real ones. When a timer expires its vault locks, and UseAutolockWithTimer leaves the
 * screen if that vault was the current one. Arming reads stored delays asynchronously, so tests
 * wait for the number of active timers before they look at them.
 */
#include "business_logic/stories/security_features/autolock/AutolockWatcher.h"

#include "business_logic/stories/security_features/autolock/AutolockTestFixture.h"
#include "business_logic/stories/security_features/autolock/UseAutolockWithTimer.h"

#include <gtest/gtest.h>

#include <memory>

using namespace autolocktest;
using testsupport::FakeAppTimers;

namespace {

class AutolockWatcherTest : public AutolockTest {
protected:
    void SetUp() override {
        AutolockTest::SetUp();
        // Vault 1: its own choice; vault 2: nothing stored; Pro vault 3: its server's default.
        storeDelays(1, 300, std::nullopt, std::nullopt);
        // Written out although vault 2 has no values, so it must fall back to the platform default
        // of 1800.
        storeDelays(2, std::nullopt, std::nullopt, std::nullopt);
        storeDelays(3, std::nullopt, 60, 900);
        setCurrentVault(1, false);
        // Created after the delays are stored and vault 1 is current, so both objects start from
        // the finished setup.
        watcher = std::make_unique<AutolockWatcher>();
        screen = std::make_unique<UseAutolockWithTimer>([this] { ++returnsToFirstScreen; });
        // Lets the work started by the two objects finish, so that the log cleared next holds what
        // the test itself causes.
        testsupport::drainEvents();
        reporter->logs.clear();
    }
    void TearDown() override {
        // The screen goes before the watcher, in the reverse order of creation, and both before
        // the vaults they work with.
        screen.reset();
        watcher.reset();
        AutolockTest::TearDown();
    }

    // The focus goes to another application; waits for n timers armed.
    void hideAndWaitForArmed(std::size_t n) {
        show(false);
        // Waits for exactly n timers. A count that goes past n and stays there makes the wait fail
        // too.
        spinUntil([&] { return timers.activeCount() == n; });
    }
    // The delay counts only while a lock is pending, so a vault whose timer has fired or was
    // cancelled gives nullopt.
    static std::optional<int64_t> armedDelay(const AutolockedVault& autolock) {
        if (!autolock.hasPendingAutolock()) return std::nullopt;
        return autolock.autolockDelayInSeconds;
    }
    // The vault's timer expires.
    static void expire(const AutolockedVault& autolock) {
        const std::shared_ptr<FakeAppTimers::Record> record = FakeAppTimers::recordOf(autolock.autolockTimer.get());
        // A failed ASSERT leaves this helper alone and the calling test goes on, but a missing or
        // inactive timer is not fired.
        ASSERT_TRUE(record && record->active);
        FakeAppTimers::fire(record);
    }
    std::vector<std::optional<int64_t>> armedDelays() const {
        return {armedDelay(persoA->autolock), armedDelay(persoB->autolock), armedDelay(pro->autolock)};
    }

    // Declared before the watcher and constructed before SetUp runs, so the fakes are in place
    // when the first timer is made.
    FakeAppTimers timers;
    std::unique_ptr<AutolockWatcher> watcher;
    std::unique_ptr<UseAutolockWithTimer> screen;
    int returnsToFirstScreen = 0;
};

using ArmedDelays = std::vector<std::optional<int64_t>>;

TEST_F(AutolockWatcherTest, HiddenEveryUnlockedVaultLocksAfterItsOwnDelayAndTheScreenLeavesOnceForTheCurrentOne) {
    EXPECT_EQ(timers.activeCount(), 0u);
    hideAndWaitForArmed(3);
    // Vault 1 uses its stored 300, vault 2 the default of 1800, and vault 3 its server default of
    // 60, which is under the maximum of 900.
    EXPECT_EQ(armedDelays(), (ArmedDelays{300, 1800, 60}));

    expire(pro->autolock);
    EXPECT_EQ(pro->lockCalls, 1);
    // Vault 3 locks but is not the current one, so the screen stays.
    EXPECT_EQ(returnsToFirstScreen, 0);
    expire(persoA->autolock);
    EXPECT_EQ(persoA->lockCalls, 1);
    EXPECT_EQ(returnsToFirstScreen, 1);
    // Locking the current vault also leaves no current vault, which is why the expiry of vault 2
    // below does not move the screen again.
    EXPECT_FALSE(currentVault().value());
    expire(persoB->autolock);
    EXPECT_EQ(persoB->lockCalls, 1);
    EXPECT_EQ(returnsToFirstScreen, 1);
    EXPECT_EQ(reporter->logs.count(QStringLiteral("Autolock delay (300 s) expired. Locking.")), 1);
    EXPECT_EQ(reporter->logs.count(QStringLiteral("Autolock delay (60 s) expired. Locking.")), 1);
    EXPECT_TRUE(reporter->reports.empty());
}

TEST_F(AutolockWatcherTest, ShowingCancelsEveryTimerAndHidingAgainStartsTheFullDelays) {
    hideAndWaitForArmed(3);
    const std::size_t firstArming = timers.all().size();
    show(true);
    // Checked before any event is processed: the timers are cancelled during the change of the
    // notifier itself.
    EXPECT_EQ(timers.activeCount(), 0u);
    EXPECT_EQ(armedDelays(), (ArmedDelays{std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_FALSE(persoA->autolock.autolockDelayInSeconds);
    testsupport::drainEvents();
    EXPECT_EQ(persoA->lockCalls + persoB->lockCalls + pro->lockCalls, 0);

    hideAndWaitForArmed(3);
    // Three new timers were made and none was reused, so each delay starts again from its full
    // length.
    EXPECT_EQ(timers.all().size(), firstArming + 3);
    EXPECT_EQ(armedDelays(), (ArmedDelays{300, 1800, 60}));
}

TEST_F(AutolockWatcherTest, AMinimisedWindowArmsAndAHoldKeepsTheApplicationShown) {
    // Minimised (active or not): armed.
    isAppVisibleNotifier().setValue(false);
    // The active flag is still true from the setup, so a window that is not visible is enough to
    // arm.
    spinUntil([&] { return timers.activeCount() == 3; });
    show(true);
    EXPECT_EQ(timers.activeCount(), 0u);

    {
        // While this object lives, losing the focus does not count as hiding. At the end of the
        // block the focus is still elsewhere, so the release of the hold arms the three vaults.
        AutolockHold fileDialog;
        show(false);  // the desktop's file dialog has the focus
        testsupport::drainEvents();
        EXPECT_EQ(timers.activeCount(), 0u);
    }
    spinUntil([&] { return timers.activeCount() == 3; });
}

TEST_F(AutolockWatcherTest, AVaultUnlockedWhileHiddenIsArmedAtOnceAndOneLockedOtherwiseLosesItsTimer) {
    lockState(persoB);
    // Two timers, since vault 2 is locked and a locked vault gets none.
    hideAndWaitForArmed(2);
    EXPECT_EQ(armedDelays(), (ArmedDelays{300, std::nullopt, 60}));

    unlockState(persoB);  // through a browser extension, say
    spinUntil([&] { return timers.activeCount() == 3; });
    EXPECT_EQ(armedDelay(persoB->autolock), 1800);

    // A new state of an armed vault keeps its timer running.
    const auto record = FakeAppTimers::recordOf(persoB->autolock.autolockTimer.get());
    unlockState(persoB);
    testsupport::drainEvents();
    // The same record means the same timer. If each new state armed again, a vault that keeps
    // changing would never reach its delay.
    EXPECT_EQ(FakeAppTimers::recordOf(persoB->autolock.autolockTimer.get()), record);

    lockState(persoB);
    EXPECT_EQ(timers.activeCount(), 2u);
    EXPECT_FALSE(persoB->autolock.hasPendingAutolock());
}

TEST_F(AutolockWatcherTest, ANewDelayOfTheCurrentVaultWhileHiddenArmsItAgain) {
    hideAndWaitForArmed(3);
    runTask(storySetAutolockDelay(60));
    // The story changes vault 1, the current one. Its timer is replaced by one of 60 seconds, and
    // the total stays at three.
    spinUntil([&] { return armedDelay(persoA->autolock) == 60; });
    EXPECT_EQ(timers.activeCount(), 3u);
    EXPECT_EQ(armedDelays(), (ArmedDelays{60, 1800, 60}));
}

TEST_F(AutolockWatcherTest, ResetRestartsTheFullDelayOfArmedVaultsOnlyAndArmsNone) {
    // Shown: nothing armed, nothing to reset.
    resetAutolockOfUnlockedVaults();
    // Empty and not merely inactive: no timer was ever created while the application was shown.
    EXPECT_TRUE(timers.all().empty());

    hideAndWaitForArmed(3);
    expire(persoA->autolock);  // vault 1 locked, its fired timer kept
    const std::size_t before = timers.all().size();
    resetAutolockOfUnlockedVaults();
    // Vaults 2 and 3 get a new timer each; the locked vault 1 gets none.
    EXPECT_EQ(timers.all().size(), before + 2);
    EXPECT_EQ(timers.activeCount(), 2u);
    EXPECT_EQ(armedDelays(), (ArmedDelays{std::nullopt, 1800, 60}));
    // List order: the personal vault, then the Pro vault.
    EXPECT_EQ(timers.all()[before]->interval, std::chrono::seconds(1800));
    EXPECT_EQ(timers.all()[before + 1]->interval, std::chrono::seconds(60));
}

TEST_F(AutolockWatcherTest, AStoredDelayThatCannotBeReadCountsAsAbsentAndIsReportedOnce) {
    placeFile(QStringLiteral("settings.json"), R"({"VAULT_1_AUTO_LOCK_DELAY_IN_SECONDS":"soon"})");
    SimpleStorage::forgetCachedMap();
    hideAndWaitForArmed(3);
    // The replaced file holds no other entry, so vault 3 loses its server default of 60 and falls
    // back to 1800 like the other two.
    EXPECT_EQ(armedDelays(), (ArmedDelays{1800, 1800, 1800}));
    show(true);
    hideAndWaitForArmed(3);
    // The delay was read for two armings, but the same failure is reported once.
    ASSERT_EQ(reporter->reports.size(), 1u);
    EXPECT_EQ(reporter->reports[0].context, QStringLiteral("AutolockWatcher.arm"));
}

TEST_F(AutolockWatcherTest, GoneWatcherLeavesNoTimer) {
    hideAndWaitForArmed(3);
    watcher.reset();
    // Destroying the watcher cancels the timers it armed, so no vault locks after it is gone.
    EXPECT_EQ(timers.activeCount(), 0u);
}

// The real timers: a delay of 0 locks on the next turn of the event loop.
class AutolockWatcherQtTimerTest : public AutolockTest {};

TEST_F(AutolockWatcherQtTimerTest, DelayZeroLocksOnTheNextTurnOfTheEventLoop) {
    storeDelays(1, 0, std::nullopt, std::nullopt);
    // Vaults 2 and 3 are locked first, so that vault 1 is the one vault left to arm.
    lockState(persoB);
    pro->publish(std::make_shared<const ProVaultStateLocked>());
    setCurrentVault(1, false);
    AutolockWatcher watcher;
    int returns = 0;
    UseAutolockWithTimer screen([&returns] { ++returns; });
    show(false);
    spinUntil([&] { return persoA->lockCalls == 1; });
    EXPECT_EQ(returns, 1);
}

}  // namespace
