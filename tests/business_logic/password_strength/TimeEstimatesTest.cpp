// Attack times, their display and the score.
#include "business_logic/password_strength/TimeEstimates.h"

#include <gtest/gtest.h>

namespace {

TEST(TimeEstimatesTest, ScoreBoundaries)
{
    // Each limit is a power of ten plus 5, and the limit itself already belongs to the higher
    // score: 1,004 gives 0 and 1,005 gives 1.
    const std::vector<std::pair<std::int64_t, int>> cases = {
        {0, 0}, {1'004, 0}, {1'005, 1}, {1'000'004, 1}, {1'000'005, 2}, {100'000'004, 2}, {100'000'005, 3},
        {10'000'000'004, 3}, {10'000'000'005, 4}, {std::numeric_limits<std::int64_t>::max(), 4},
    };
    for (const auto& [guesses, score] : cases) {
        EXPECT_EQ(TimeEstimates::guessesToScore(guesses), score) << guesses;
    }
}

TEST(TimeEstimatesTest, DisplayTime)
{
    // The unit is chosen before the value is rounded, which is why 59.5 reads "60 seconds" and not
    // "1 minute", and 86,399 reads "24 hours". A month counts 31 days (2,678,400 s) and a year 12
    // such months (32,140,800 s). From 100 such years on, the text is "centuries", and NaN ends
    // there too.
    const std::vector<std::pair<double, const char*>> cases = {
        {0, "less than a second"},
        {0.5, "less than a second"},
        {1, "1 second"},
        {1.4, "1 second"},
        {1.5, "2 seconds"},
        {59.5, "60 seconds"},
        {60, "1 minute"},
        {90, "2 minutes"},
        {3'600, "1 hour"},
        {86'399, "24 hours"},
        {86'400 * 2.5, "3 days"},
        {2'678'400, "1 month"},
        {32'140'800, "1 year"},
        {32'140'800 * 10.0, "10 years"},
        {3'214'079'999, "100 years"},
        {3'214'080'000, "centuries"},
        {1e300, "centuries"},
        {std::numeric_limits<double>::quiet_NaN(), "centuries"},
    };
    for (const auto& [seconds, text] : cases) {
        EXPECT_EQ(TimeEstimates::displayTime(seconds), QString::fromLatin1(text)) << seconds;
    }
}

TEST(TimeEstimatesTest, ScenariosDivideTheGuesses)
{
    const AttackTimes times = TimeEstimates::estimateAttackTimes(3);
    // 100 guesses per hour is one every 36 seconds, so 3 guesses take 108 s; that is 1.8 minutes,
    // displayed as "2 minutes".
    EXPECT_DOUBLE_EQ(times.crackTimesSeconds.onlineThrottling100PerHour, 108);
    EXPECT_DOUBLE_EQ(times.crackTimesSeconds.onlineNoThrottling10PerSecond, 0.3);
    EXPECT_DOUBLE_EQ(times.crackTimesSeconds.offlineSlowHashing1e4PerSecond, 3e-4);
    EXPECT_DOUBLE_EQ(times.crackTimesSeconds.offlineFastHashing1e10PerSecond, 3e-10);
    EXPECT_EQ(times.crackTimesDisplay.onlineThrottling100PerHour, QStringLiteral("2 minutes"));
    EXPECT_EQ(*times.crackTimesDisplay.byName(u"online_no_throttling_10_per_second"),
              QStringLiteral("less than a second"));
    // byName gives the address of the member itself, not of a copy, and null for a name it does
    // not know.
    EXPECT_EQ(times.crackTimesSeconds.byName(u"offline_fast_hashing_1e10_per_second"),
              &times.crackTimesSeconds.offlineFastHashing1e10PerSecond);
    EXPECT_EQ(times.crackTimesSeconds.byName(u"calc_time"), nullptr);
    EXPECT_EQ(times.score, 0);

    const AttackTimes most = TimeEstimates::estimateAttackTimes(std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(most.crackTimesDisplay.onlineThrottling100PerHour, QStringLiteral("centuries"));
    // About 9.22e18 guesses at 1e10 per second take 9.22e8 s, or 28.7 years of 32,140,800 s.
    EXPECT_EQ(most.crackTimesDisplay.offlineFastHashing1e10PerSecond, QStringLiteral("29 years"));
    EXPECT_EQ(most.score, 4);
}

}  // namespace
