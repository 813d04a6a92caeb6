/*
 * Checks that a task handed to fireAndForget starts at once, runs to its end without being
 * awaited, and reports a failure exactly once under the given context. A Gate holds the coroutine
 * suspended until the test opens it, and a recording reporter collects what is reported.
 */
#include "business_logic/services/foundation/FireAndForget.h"

#include "support/AsyncTestSupport.h"
#include "support/QtPrinters.h"
#include "support/RecordingErrorReporter.h"

#include <gtest/gtest.h>

#include <stdexcept>

using testsupport::drainEvents;
using testsupport::Gate;
using testsupport::spinUntil;

TEST(FireAndForgetTest, FailureIsReportedOnceWithItsContext) {
    struct Case {
        const char* name;
        bool failBeforeFirstSuspension;
    };
    for (const Case& c : {Case{"fails after waiting", false}, Case{"fails at once", true}}) {
        SCOPED_TRACE(c.name);
        ScopedRecordingReporter reporter;
        Gate gate;
        bool started = false;
        auto work = [&]() -> QCoro::Task<> {
            started = true;
            if (!c.failBeforeFirstSuspension) co_await gate;
            throw std::runtime_error("sync failed");
        };

        fireAndForget(work(), "PersoVaultOrchestrator.lock");
        EXPECT_TRUE(started);  // started without waiting for anyone
        // In the case that fails at once nothing waits on the gate, and opening it changes
        // nothing.
        gate.open();
        spinUntil([&] { return !reporter->reports.empty(); });
        // Pending events run before the count is checked, so a second report would be seen.
        drainEvents();

        ASSERT_EQ(reporter->reports.size(), 1U);
        EXPECT_EQ(reporter->reports[0].context, "PersoVaultOrchestrator.lock");
        EXPECT_EQ(reporter->reports[0].message, "sync failed");
        EXPECT_TRUE(reporter->logs.isEmpty());
    }
}

TEST(FireAndForgetTest, SuccessReportsNothingAndTheTaskRunsToItsEnd) {
    ScopedRecordingReporter reporter;
    Gate gate;
    bool finished = false;
    // The closure must outlive its coroutine, which refers to it.
    auto work = [&]() -> QCoro::Task<> {
        co_await gate;
        finished = true;
    };
    fireAndForget(work(), "context");
    // The task is still suspended at the gate, so fireAndForget returned without waiting for its
    // end.
    EXPECT_FALSE(finished);
    gate.open();
    drainEvents();
    EXPECT_TRUE(finished);
    EXPECT_TRUE(reporter->reports.empty());
}
