/*
 * Runs the throttle on a hand-set clock with a sink that collects what passes, so the timing is
 * exact and nothing sleeps.
 */
#include "business_logic/services/import/ImportProgressThrottle.h"

#include <gtest/gtest.h>

namespace progressthrottletest {

TEST(ImportProgressThrottle, PassesTheFirstReportThenOnePer100Ms) {
    std::vector<ImportProgress> seen;
    int64_t now = 1000;
    ImportProgressThrottle throttle([&seen](const ImportProgress& p) { seen.push_back(p); }, [&now] { return now; });
    const auto at = [&](int64_t ms, int64_t done) {
        now = ms;
        throttle.report(ImportProgress{ImportPhase::creating, done, 10});
    };
    at(1000, 1);
    at(1050, 2);
    at(1099, 3);
    // Exactly 100 ms after the report passed at 1000, so the bound is inclusive. The wait then
    // counts from 1100: 1150 is dropped and 1250 passes.
    at(1100, 4);
    at(1150, 5);
    at(1250, 6);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].rowsDone, 1);
    EXPECT_EQ(seen[1].rowsDone, 4);
    EXPECT_EQ(seen[2].rowsDone, 6);
    // A new phase passes at once; the same phase waits again.
    now = 1260;
    throttle.report(ImportProgress{ImportPhase::reading, 0, 0});
    now = 1270;
    // Dropped, as the phase change at 1260 restarted the wait.
    throttle.report(ImportProgress{ImportPhase::reading, 0, 0});
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[3].phase, ImportPhase::reading);
    // No sink: nothing to do.
    ImportProgressThrottle none({}, [] { return int64_t{0}; });
    none.report(ImportProgress{});
}

}  // namespace progressthrottletest
