/*
 * Runs storyLogout against fake vaults whose lock is held at a gate, so a test can look at what
 * has happened between the logged-out callback and the end of the lock. The callback and the
 * loader's changes append to one trail, which makes their relative order checkable. On a personal
 * vault the story ends while the lock is still pending; on a Pro vault it stays suspended, with
 * the loader shown, until the lock is done. A test chooses the vault by making it current, starts
 * the story, then opens the gate and pumps events.
 */
#include "business_logic/stories/logout/LogoutStory.h"

#include "business_logic/business_state/app_indicators/LoadingState.h"
#include "business_logic/business_state/app_indicators/SyncState.h"
#include "business_logic/stories/initialize/SessionLockScenario.h"

#include "support/RecordingErrorReporter.h"

#include <gtest/gtest.h>

namespace {

// Fake vaults whose lock waits at a gate (as a lock waits for a running synchronisation).
class GatedPersoVault final : public vaultlisttest::FakePersoOrchestrator {
public:
    using FakePersoOrchestrator::FakePersoOrchestrator;
    // The base lock is reached only once the gate is open, so lockCalls stays at 0 for as long as
    // a lock is waiting here.
    QCoro::Task<> lock() override {
        co_await gate;
        co_await FakePersoOrchestrator::lock();
    }
    testsupport::Gate gate;
};

class GatedProVault final : public vaultlisttest::FakeProOrchestrator {
public:
    using FakeProOrchestrator::FakeProOrchestrator;
    QCoro::Task<> lock() override {
        co_await gate;
        co_await FakeProOrchestrator::lock();
    }
    testsupport::Gate gate;
};

class LogoutStoryTest : public sessionlocktest::SessionLockVaults {
protected:
    void SetUp() override {
        SessionLockVaults::SetUp();
        hideLoader();
        perso = std::make_shared<GatedPersoVault>(PersoVaultPublicDescription{5, QStringLiteral("Gated")});
        perso->publish(PersoVaultStatePtr(new PersoVaultStateUnlocked({}, {}, {}, {}, {}, {}, {}, {}, {})));
        proVault = std::make_shared<GatedProVault>(
            vaultlisttest::FakeProOrchestrator::describe(6, QStringLiteral("Bank"), QStringLiteral("b@bank.example")));
        proVault->publish(std::make_shared<const ProVaultStateUnlocked>());
        vaultListOrchestrator().persoVaultOrchestrators[5] = perso;
        vaultListOrchestrator().proVaultOrchestrators[6] = proVault;
        // Subscribed after hideLoader, so that reset leaves no entry in the trail.
        m_loader = loadingStateNotifier().subscribe([this](const LoadingState& s) {
            trail.push_back(s.shown ? "loader shown" : "loader hidden");
        });
    }
    // The subscription goes first, so late loader changes no longer write to the trail. Opening
    // both gates and draining then lets a lock that is still waiting finish while the vaults
    // exist. The synchronisation state outlives the fixture, so it is put back for the next test.
    void TearDown() override {
        m_loader.unsubscribe();
        perso->gate.open();
        proVault->gate.open();
        testsupport::drainEvents();
        synchronizationState().setValue(SyncState::success);
        EXPECT_FALSE(loadingStateNotifier().value().shown);
        SessionLockVaults::TearDown();
    }
    std::function<void()> loggedOut() {
        return [this] { trail.push_back("logged out"); };
    }

    std::shared_ptr<GatedPersoVault> perso;
    std::shared_ptr<GatedProVault> proVault;
    std::vector<std::string> trail;
    ScopedRecordingReporter reporter;

private:
    Subscription m_loader;
};

TEST_F(LogoutStoryTest, APersonalLogoutReturnsBeforeTheLockWhichFollows) {
    setCurrentVault(5, false);
    // This returns with the gate still closed, which shows that the story does not wait for the
    // lock.
    testsupport::runTask(storyLogout(loggedOut()));
    EXPECT_EQ(trail, std::vector<std::string>{"logged out"});
    EXPECT_EQ(perso->lockCalls, 0);  // still waiting at the gate
    perso->gate.open();
    testsupport::drainEvents();
    EXPECT_EQ(perso->lockCalls, 1);
    EXPECT_EQ(reporter->logs, QStringList{QStringLiteral("storyLogout")});
}

TEST_F(LogoutStoryTest, AProLogoutKeepsTheLoaderUntilTheVaultIsLocked) {
    setCurrentVault(6, true);
    bool done = false;
    // The lambda outlives its coroutine.
    const auto logoutThenMark = [&]() -> QCoro::Task<> {
        co_await storyLogout(loggedOut());
        done = true;
    };
    // Kept as a running task, because waiting for it here would never end: the gate is opened
    // further down. It has already run up to the gate when the call returns.
    auto running = logoutThenMark();
    EXPECT_FALSE(done);
    EXPECT_EQ(trail, (std::vector<std::string>{"logged out", "loader shown"}));
    proVault->gate.open();
    testsupport::spinUntil([&] { return done; });
    EXPECT_EQ(proVault->lockCalls, 1);
    EXPECT_EQ(trail, (std::vector<std::string>{"logged out", "loader shown", "loader hidden"}));
}

TEST_F(LogoutStoryTest, ALogoutWhileSyncingStillLocks) {
    synchronizationState().setValue(SyncState::syncing);
    // Vault 1 comes from the base fixture and has no gate, so draining events is enough to
    // complete its lock.
    setCurrentVault(1, false);
    testsupport::runTask(storyLogout(loggedOut()));
    testsupport::drainEvents();
    EXPECT_EQ(trail, std::vector<std::string>{"logged out"});
    EXPECT_EQ(persoA->lockCalls, 1);
}

TEST_F(LogoutStoryTest, WithoutCurrentVaultNothingHappensAndAMissingVaultIsReported) {
    testsupport::runTask(storyLogout(loggedOut()));
    EXPECT_TRUE(trail.empty());

    // No orchestrator is registered under index 9: the callback still runs, and the failure is
    // reported instead of thrown.
    currentVault().setValue(CurrentVault{9, true});
    testsupport::runTask(storyLogout(loggedOut()));
    EXPECT_EQ(trail, std::vector<std::string>{"logged out"});
    ASSERT_EQ(reporter->reports.size(), 1u);
    EXPECT_EQ(reporter->reports[0].context, QStringLiteral("storyLogout"));
}

}  // namespace
