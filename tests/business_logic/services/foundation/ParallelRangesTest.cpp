#include "business_logic/services/foundation/ParallelRanges.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

// Every item is taken by exactly one range, each range but the last starts on
// a multiple of the granule, whatever the count against the ranges.
TEST(ParallelRanges, EveryItemIsTakenOnceInRangesOfWholeGranules) {
    struct Case {
        std::size_t count;
        unsigned ranges;
        std::size_t granule;
    };
    const Case cases[] = {{0, 4, 1}, {1, 4, 1}, {3, 4, 1}, {10, 4, 1}, {4096, 4, 1024}, {4097, 4, 1024},
                          {1000, 4, 1024}, {10'000, 3, 256}, {7, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << '/' << c.ranges << '/' << c.granule);
        std::vector<std::atomic<int>> taken(c.count);
        ParallelRanges::run(c.count, c.ranges, c.granule, [&](unsigned range, std::size_t begin, std::size_t end) {
            EXPECT_LT(range, c.ranges);
            EXPECT_EQ(begin % c.granule, 0u);
            EXPECT_LT(begin, end);
            for (std::size_t i = begin; i < end; ++i) ++taken[i];
        });
        for (std::size_t i = 0; i < c.count; ++i) ASSERT_EQ(taken[i].load(), 1) << i;
    }
    EXPECT_GE(ParallelRanges::rangeCount(4), 1u);
    EXPECT_LE(ParallelRanges::rangeCount(4), 4u);
}

// A failing range does not stop the others; its failure is raised once all are done.
TEST(ParallelRanges, AFailureIsRaisedAfterEveryRangeIsDone) {
    std::atomic<int> done{0};
    EXPECT_THROW(ParallelRanges::run(400, 4, 1,
                                     [&](unsigned range, std::size_t, std::size_t) {
                                         if (range == 1) throw std::runtime_error("range failed");
                                         ++done;
                                     }),
                 std::runtime_error);
    EXPECT_EQ(done.load(), 3);
}
