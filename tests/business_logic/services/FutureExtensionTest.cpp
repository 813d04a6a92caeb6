/*
 * Drives runWindowed with operations that block on gates, so each test decides when an operation
 * may finish and can count how many have started. The counters are read right after a gate opens,
 * with no event loop in between, so the tests rely on waiting coroutines resuming inside open().
 * Together they pin down the slice size, the wait between slices and which failure reaches the
 * caller.
 */
#include "business_logic/services/FutureExtension.h"

#include "support/AsyncTestSupport.h"

#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <stdexcept>
#include <string>

using testsupport::Gate;
using testsupport::runTask;

namespace {

// count operations that each wait on their own gate, recording starts and ends.
struct Operations {
    explicit Operations(std::size_t count) : gates(count) {}

    // Indexes in failing throw after their gate opens; those in failingAtStart throw before run()
    // is called and so count as neither started nor ended. The callables capture this, so the
    // Operations object must outlive the run.
    std::vector<std::function<QCoro::Task<>()>> make(std::set<std::size_t> failing = {},
                                                      std::set<std::size_t> failingAtStart = {}) {
        std::vector<std::function<QCoro::Task<>()>> result;
        for (std::size_t i = 0; i < gates.size(); ++i) {
            result.push_back([this, i, failing, failingAtStart]() -> QCoro::Task<> {
                // This lambda has no co_await of its own, so it is a plain function: the exception
                // leaves the call itself and no task is returned.
                if (failingAtStart.count(i)) throw std::runtime_error("start " + std::to_string(i));
                return run(i, failing.count(i) != 0);
            });
        }
        return result;
    }

    QCoro::Task<> run(std::size_t i, bool fail) {
        ++started;
        co_await gates[i];
        ++ended;
        if (fail) throw std::runtime_error("operation " + std::to_string(i));
    }

    // Opens the half-open range [from, to) in index order.
    void open(std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) gates[i].open();
    }

    std::deque<Gate> gates;
    std::size_t started = 0;
    std::size_t ended = 0;
};

}  // namespace

TEST(FutureExtensionTest, RunsOneHundredTwentyOperationsAsFiftyFiftyAndTwenty) {
    Operations ops(120);
    auto run = runWindowed(ops.make());
    EXPECT_EQ(ops.started, 50U);

    ops.open(0, 49);
    EXPECT_EQ(ops.started, 50U);  // the slice waits for its last operation
    ops.open(49, 50);
    EXPECT_EQ(ops.started, 100U);

    ops.open(50, 100);
    EXPECT_EQ(ops.started, 120U);
    EXPECT_FALSE(run.isReady());

    ops.open(100, 120);
    EXPECT_TRUE(run.isReady());
    EXPECT_NO_THROW(runTask(std::move(run)));
    EXPECT_EQ(ops.ended, 120U);
}

TEST(FutureExtensionTest, FailuresLetEverySliceRunThenTheEarliestIsRethrown) {
    Operations ops(120);
    // Operation 10 fails before 3 does in time; 110 fails to start at all.
    auto run = runWindowed(ops.make({3, 10, 60, 119}, {110}));
    ops.open(0, 3);
    ops.open(4, 50);
    EXPECT_EQ(ops.started, 50U);  // the next slice waits for operation 3
    ops.open(3, 4);
    EXPECT_EQ(ops.started, 100U);  // a failed slice does not stop the next ones
    ops.open(50, 100);
    // 100 from the first two slices plus 19 from the last, as 110 throws before it is counted.
    EXPECT_EQ(ops.started, 119U);
    EXPECT_FALSE(run.isReady());
    ops.open(100, 120);

    try {
        runTask(std::move(run));
        ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "operation 3");
    }
    EXPECT_EQ(ops.started, 119U);
    EXPECT_EQ(ops.ended, 119U);  // nothing left running
}

TEST(FutureExtensionTest, StartFailureIsAFailureOfItsSlice) {
    Operations ops(3);
    // A window of 2 gives slices {0, 1} and {2}. Operation 1 never starts, yet 0 is still awaited
    // and 2 still runs, so two operations end.
    auto run = runWindowed(ops.make({}, {1}), 2);
    ops.open(0, 3);
    EXPECT_THROW(runTask(std::move(run)), std::runtime_error);
    EXPECT_EQ(ops.ended, 2U);
}

TEST(FutureExtensionTest, EmptyListCompletesAtOnce) {
    auto run = runWindowed({});
    EXPECT_TRUE(run.isReady());
    EXPECT_NO_THROW(runTask(std::move(run)));
}
