#include "business_logic/business_state/EventLogView.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace {

// The indexes of a stored log: `count` of them from `first`, each `step` after the previous.
std::vector<int64_t> eventLogViewIndexes(int64_t first, int64_t step, int count) {
    std::vector<int64_t> indexes;
    for (int i = 0; i < count; ++i) {
        indexes.push_back(first);
        if (i + 1 < count) first += step;  // never past the last index (no overflow)
    }
    return indexes;
}

// collect gives every event once, stored ones in index order then the queue,
// whatever the spread of the indexes (long logs are walked by several cursors
// over ranges of indexes, some of them empty).
TEST(EventLogView, CollectGivesTheEventsInOrder) {
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    std::vector<int64_t> clustered = eventLogViewIndexes(1000, 1, 6000);
    clustered.push_back(kMin);
    clustered.push_back(kMax);
    clustered.push_back(-5);
    const struct {
        const char* name;
        std::vector<int64_t> indexes;
    } cases[] = {
        {"empty", {}},
        {"short", eventLogViewIndexes(0, 1, 10)},
        {"just below the split", eventLogViewIndexes(0, 1, 4095)},
        {"dense", eventLogViewIndexes(0, 1, 4096)},
        {"sparse, negative first", eventLogViewIndexes(-7000, 7, 9001)},
        {"clustered with extremes", clustered},
        {"whole range", eventLogViewIndexes(kMin, kMax / 2500, 5000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EventList stored;
        for (const int64_t index : c.indexes) stored.emplace(index, FolderDeletionEvent{QString::number(index)});
        const std::vector<TessarynEvent> queue{FolderDeletionEvent{"q1"}, FolderDeletionEvent{"q2"}};
        const EventLogView view(stored, queue);

        std::vector<const TessarynEvent*> expected;
        view.forEach([&expected](const TessarynEvent& event, std::size_t) { expected.push_back(&event); });
        std::vector<const TessarynEvent*> collected{nullptr};
        view.collect(collected);
        ASSERT_EQ(collected.size(), expected.size() + 1);
        EXPECT_EQ(collected.front(), nullptr);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), collected.begin() + 1));
    }
}

}  // namespace
