// A value computed once at its first read, from any number of threads.
#include "business_logic/business_to_ui_model/LazyValue.h"

#include <QString>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

TEST(LazyValue, ThreadsReadingTogetherComputeOnceAndSeeTheSameValue) {
    // A race shows only under some interleavings, hence many rounds, each with a fresh value since
    // a computed one is kept.
    for (int round = 0; round < 50; ++round) {
        LazyValue<QString> value;
        std::atomic<int> computations = 0;
        std::atomic<bool> go = false;
        std::vector<const QString*> seen(6, nullptr);
        std::vector<std::thread> threads;
        for (std::size_t t = 0; t < seen.size(); ++t) {
            // t is captured by value because the loop changes it while threads run. Each thread
            // writes its own slot, read only after the joins.
            threads.emplace_back([&, t] {
                while (!go.load()) std::this_thread::yield();
                seen[t] = &value.get([&] {
                    ++computations;
                    // Yielding in mid-computation gives another thread the chance to enter get
                    // before the value is stored.
                    std::this_thread::yield();
                    return QStringLiteral("key");
                });
            });
        }
        go = true;
        for (auto& thread : threads) thread.join();
        EXPECT_EQ(computations.load(), 1);
        for (const QString* key : seen) {
            // Pointers are compared: the threads must get the same stored object, not equal
            // copies.
            ASSERT_EQ(key, seen.front());
            EXPECT_EQ(*key, QStringLiteral("key"));
        }
    }
}

TEST(LazyValue, AFailedComputationLeavesItEmptyAndACopyStartsEmpty) {
    LazyValue<int> value;
    EXPECT_THROW(value.get([]() -> int { throw std::runtime_error("no"); }), std::runtime_error);
    EXPECT_EQ(value.get([] { return 7; }), 7);
    EXPECT_EQ(value.get([] { return 8; }), 7);  // kept
    const LazyValue<int> copy(value);
    // 9, not 7: the copy did not take the stored value.
    EXPECT_EQ(copy.get([] { return 9; }), 9);
}

}  // namespace
