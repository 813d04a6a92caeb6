/*
 * Checks how the auto-lock delay is worked out and how it reaches the notifiers. The first tests
 * cover the pure resolution from the stored choice and the server's default and maximum. The
 * others store such values for three vaults and run the stories, with or without an
 * AutolockWatcher, which makes the notifiers follow the current vault. The notifiers are shared by
 * the whole program, so the tests rely on the base fixture to reset them.
 */
#include "business_logic/stories/security_features/autolock/AutolockDelays.h"

#include "business_logic/stories/pro_vault/ServerAutolockDelays.h"
#include "business_logic/stories/security_features/autolock/AutolockTestFixture.h"
#include "business_logic/stories/security_features/autolock/AutolockWatcher.h"

#include <gtest/gtest.h>

using namespace autolocktest;

namespace {

// One row of the table: three inputs, where nullopt means absent, then the expected delay and
// maximum in seconds. The expected maximum is the server's own value even when it is no option, so
// 600 stays 600 while the delay drops to 300.
struct ResolutionCase {
    const char* label;
    std::optional<int64_t> serverDefault;
    std::optional<int64_t> serverMax;
    std::optional<int64_t> stored;
    int64_t delay;
    int64_t maxDelay;
};

// The stored choice wins if it is one of the options, then the server default if it is one, then
// 1800. A result above the maximum is replaced by the largest option that fits: stored 3600 with a
// maximum of 900 gives 900. With a maximum of 45 and nothing stored, 1800 is cut to 45. A negative
// maximum counts as absent and gives 43200, but a maximum of 0 is kept and forces a delay of 0.
TEST(AutolockDelayResolutionTest, TheDelayComesFromTheStoredChoiceAndTheServersValuesNeverAboveItsMaximum) {
    const std::nullopt_t none = std::nullopt;
    const ResolutionCase cases[] = {
        {"nothing stored, no server values", none, none, none, 1800, 43200},
        {"stored 100 is no option", none, none, 100, 1800, 43200},
        {"stored 100 with a server default of 300", 300, none, 100, 300, 43200},
        {"stored 3600 within no maximum", none, none, 3600, 3600, 43200},
        {"stored 3600 above a maximum of 900", none, 900, 3600, 900, 900},
        // 600 is no option: the largest option below the maximum.
        {"stored 3600, maximum 600 (no option)", none, 600, 3600, 300, 600},
        // A server default above its own maximum is brought under it.
        {"default 21600 above a maximum of 3600", 21600, 3600, none, 3600, 3600},
        {"default 43200 above a maximum of 900", 43200, 900, none, 900, 900},
        {"a server default that is no option", 100, none, none, 1800, 43200},
        {"stored below the maximum", 60, 3600, 300, 300, 3600},
        {"stored 0 (lock at once)", none, none, 0, 0, 43200},
        {"maximum 0", none, 0, 300, 0, 0},
        {"maximum 45 and nothing stored", none, 45, none, 45, 45},
        {"maximum 20, below every option but 0", none, 20, none, 0, 20},
        {"negative stored delay", none, none, -30, 1800, 43200},
        {"negative server values count as none", -5, -1, none, 1800, 43200},
        {"negative maximum with a stored choice", none, -60, 300, 300, 43200},
        {"huge stored delay", none, none, INT64_MAX, 1800, 43200},
        {"huge maximum", none, INT64_MAX, 43200, 43200, INT64_MAX},
    };
    for (const ResolutionCase& c : cases) {
        // Names the row in a failure message, since the rows share one expectation.
        SCOPED_TRACE(c.label);
        EXPECT_EQ(resolveAutolockDelay(c.serverDefault, c.serverMax, c.stored), (AutolockDelayState{c.delay, c.maxDelay}));
    }
}

TEST(AutolockDelayResolutionTest, TheTwelveOptionsInOrder) {
    const std::vector<std::pair<std::string, int64_t>> expected{
        {"0s", 0},     {"30s", 30},     {"45s", 45},     {"1min", 60}, {"3min", 180},  {"5min", 300},
        {"15min", 900}, {"30min", 1800}, {"1h", 3600}, {"3h", 10800}, {"6h", 21600}, {"12h", 43200}};
    std::vector<std::pair<std::string, int64_t>> options;
    for (const AutolockDurationOption& option : platformDurationOptions()) options.emplace_back(option.label, option.seconds);
    // Compared as an ordered list, so a moved, added or renamed option fails as well as a changed
    // number of seconds.
    EXPECT_EQ(options, expected);
    EXPECT_EQ(platformDefaultDuration, 1800);
    EXPECT_EQ(autolockDelayNotifier().name(), QStringLiteral("autolockDelayNotifier"));
}

class AutolockDelayStoriesTest : public AutolockTest {
protected:
    void SetUp() override {
        AutolockTest::SetUp();
        // Expected results as delay and maximum: vault 1 gives 300 and 43200, vault 2 gives 1800
        // and 43200. Vault 3 stores 3600, which wins over the server default of 60 and is then cut
        // to its maximum, giving 900 and 900.
        storeDelays(1, 300, std::nullopt, std::nullopt);
        storeDelays(2, std::nullopt, std::nullopt, std::nullopt);
        storeDelays(3, 3600, 60, 900);
        // Later tests compare the whole log, so it must start empty after the setup.
        reporter->logs.clear();
    }
    // Reads both notifiers as one pair, so that a wait ends when the delay and the maximum are
    // both right.
    static AutolockDelayState notified() { return {autolockDelayNotifier().value(), autolockMaxDelayNotifier().value()}; }
    // Counts the reports with exactly this context, so a story's failures can be checked apart
    // from those of other stories.
    std::size_t reportsUnder(const QString& context) const {
        std::size_t n = 0;
        for (const auto& report : reporter->reports) n += report.context == context ? 1 : 0;
        return n;
    }
};

// Vault 3 is visited twice, and a personal vault follows it each time. This shows that its maximum
// of 900 does not stay behind: vault 1 gets 43200 back, and vault 2, with nothing stored, gets
// 1800 and not the 900 shown before.
TEST_F(AutolockDelayStoriesTest, TheNotifiersFollowTheCurrentVaultBetweenPersonalAndPro) {
    AutolockWatcher watcher;
    setCurrentVault(3, true);
    spinUntil([] { return notified() == AutolockDelayState{900, 900}; });
    setCurrentVault(1, false);
    spinUntil([] { return notified() == AutolockDelayState{300, 43200}; });
    setCurrentVault(3, true);
    spinUntil([] { return notified() == AutolockDelayState{900, 900}; });
    setCurrentVault(2, false);
    spinUntil([] { return notified() == AutolockDelayState{1800, 43200}; });
    EXPECT_TRUE(reporter->reports.empty());
}

TEST_F(AutolockDelayStoriesTest, ServerDelaysMoveTheNotifiersOnlyForTheCurrentVault) {
    AutolockWatcher watcher;
    setCurrentVault(1, false);
    spinUntil([] { return notified() == AutolockDelayState{300, 43200}; });

    // Another vault's values are stored, the notifiers stay.
    runTask(subStoryApplyServerAutolockDelays(21600, 3600, 3));
    EXPECT_EQ(runTask(ServerDefaultLockDelayPersistor::get(3)), 21600);
    EXPECT_EQ(runTask(ServerMaxLockDelayPersistor::get(3)), 3600);
    // Checked without waiting: the story has ended, and vault 1 is still the current one.
    EXPECT_EQ(notified(), (AutolockDelayState{300, 43200}));

    setCurrentVault(3, true);
    // The values stored while vault 1 was current take effect on the switch: the stored choice of
    // 3600 just fits the new maximum of 3600.
    spinUntil([] { return notified() == AutolockDelayState{3600, 3600}; });
    // For the current vault: resolved with the new values and its stored choice.
    runTask(subStoryApplyServerAutolockDelays(std::nullopt, 600, 3));
    // The stored 3600 is above 600, and 600 is no option, so the delay falls to 300 while the
    // maximum shows 600.
    EXPECT_EQ(notified(), (AutolockDelayState{300, 600}));
    // Back to no server maximum: 43200.
    runTask(subStoryApplyServerAutolockDelays(std::nullopt, std::nullopt, 3));
    // The delay returns to 3600, which shows that the earlier cut changed the notifier and left
    // the stored choice alone.
    EXPECT_EQ(notified(), (AutolockDelayState{3600, 43200}));
    EXPECT_TRUE(reporter->reports.empty());
}

TEST_F(AutolockDelayStoriesTest, WithoutTheWatcherTheServerDelaysAreOnlyStored) {
    setCurrentVault(3, true);
    runTask(subStoryApplyServerAutolockDelays(300, 600, 3));
    // These are the fixture's starting values. Resolving vault 3 with the new server values would
    // have given 300 and 600, so the story did not touch the notifiers.
    EXPECT_EQ(notified(), (AutolockDelayState{1800, 43200}));
    EXPECT_EQ(runTask(ServerDefaultLockDelayPersistor::get(3)), 300);
}

TEST_F(AutolockDelayStoriesTest, TheStoriesLogStoreAndSetTheirValues) {
    setCurrentVault(1, false);
    runTask(storyInitAutolockDelay());
    EXPECT_EQ(notified(), (AutolockDelayState{300, 43200}));

    runTask(storySetAutolockDelay(std::nullopt));
    // A null choice is logged but changes nothing: the stored 300 and the notifier both stay.
    EXPECT_EQ(runTask(LockDelayPersistor::getAutolockDelayInSeconds(1)), 300);
    EXPECT_EQ(autolockDelayNotifier().value(), 300);
    runTask(storySetAutolockDelay(900));
    EXPECT_EQ(runTask(LockDelayPersistor::getAutolockDelayInSeconds(1)), 900);
    EXPECT_EQ(autolockDelayNotifier().value(), 900);

    // Absent: true; then the choice is stored and shown.
    runTask(storyInitShouldAutolockWithSession());
    EXPECT_TRUE(shouldAutolockWithSessionState().value());
    runTask(storySetShouldAutolockWithSession(false));
    EXPECT_FALSE(runTask(LockWithSessionPersistor::getShouldAutolockWithSession(1)));
    EXPECT_FALSE(shouldAutolockWithSessionState().value());
    // Set by hand to the opposite of the stored choice, so the false expected below can come only
    // from storage.
    shouldAutolockWithSessionState().setValue(true);
    runTask(storyInitShouldAutolockWithSession());
    EXPECT_FALSE(shouldAutolockWithSessionState().value());

    // The whole list is compared in order, so an added or dropped log line fails here. The delay
    // read after the null choice still logs 300, the one after the new choice logs 900.
    EXPECT_EQ(reporter->logs,
              (QStringList{QStringLiteral("storyInitAutolockDelay"), QStringLiteral("- getAutolockDelayInSeconds 300"),
                           QStringLiteral("storySetAutolockDelay null"), QStringLiteral("- getAutolockDelayInSeconds 300"),
                           QStringLiteral("storySetAutolockDelay 900"), QStringLiteral("- getAutolockDelayInSeconds 900"),
                           QStringLiteral("storyInitShouldAutolockWithSession"),
                           QStringLiteral("storySetShouldAutolockWithSession: value=false"),
                           QStringLiteral("storyInitShouldAutolockWithSession")}));
    EXPECT_TRUE(reporter->reports.empty());
}

TEST_F(AutolockDelayStoriesTest, FailuresAreReportedUnderTheStoriesNamesAndTheNotifiersKeepTheirValues) {
    // Without a current vault.
    runTask(storyInitAutolockDelay());
    runTask(storySetAutolockDelay(60));
    runTask(storyInitShouldAutolockWithSession());
    runTask(storySetShouldAutolockWithSession(true));
    // Without a vault, loading the delay ends quietly, whereas the other three stories each report
    // one failure.
    EXPECT_EQ(reportsUnder(QStringLiteral("storyInitAutolockDelay")), 0u);
    EXPECT_EQ(reportsUnder(QStringLiteral("storySetAutolockDelay")), 1u);
    EXPECT_EQ(reportsUnder(QStringLiteral("storyInitShouldAutolockWithSession")), 1u);
    EXPECT_EQ(reportsUnder(QStringLiteral("storySetShouldAutolockWithSession")), 1u);
    EXPECT_EQ(notified(), (AutolockDelayState{1800, 43200}));
    // Still the fixture's false: the failed story did not show the true it was asked to set.
    EXPECT_FALSE(shouldAutolockWithSessionState().value());

    // Stored values of the wrong type.
    reporter->reports.clear();
    // Both values are valid JSON of the wrong type: 1.5 is no whole number of seconds, and "yes"
    // is a text where a bool is expected.
    placeFile(QStringLiteral("settings.json"),
              R"({"VAULT_1_AUTO_LOCK_DELAY_IN_SECONDS":1.5,"VAULT_1_AUTOLOCK_WITH_SESSION":"yes"})");
    // Drops the map cached by the earlier reads, so the replaced file is really read.
    SimpleStorage::forgetCachedMap();
    setCurrentVault(1, false);
    runTask(storyInitAutolockDelay());
    runTask(storyInitShouldAutolockWithSession());
    EXPECT_EQ(reportsUnder(QStringLiteral("storyInitAutolockDelay")), 1u);
    EXPECT_EQ(reportsUnder(QStringLiteral("storyInitShouldAutolockWithSession")), 1u);
    EXPECT_EQ(notified(), (AutolockDelayState{1800, 43200}));
    // The report must describe the failure without quoting the stored value.
    for (const auto& report : reporter->reports) EXPECT_FALSE(report.message.contains(QStringLiteral("1.5")));
}

}  // namespace
