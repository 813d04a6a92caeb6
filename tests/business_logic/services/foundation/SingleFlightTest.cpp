/*
 * Checks that calls made to a SingleFlight while work is running join that work rather than start
 * their own, and that its result or exception reaches them too. The helper coroutines run as soon
 * as they are called, up to their first real suspension, so a closed gate holds the flight open
 * while the test looks at its state. Opening the gate ends the work, and spinning the event loop
 * then lets the remaining callers finish.
 */
#include "business_logic/services/foundation/SingleFlight.h"

#include "support/AsyncTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

using testsupport::Gate;
using testsupport::runTask;

namespace {

// Work that counts its starts, waits on a gate, then fails when asked to.
QCoro::Task<> singleFlightWork(int& starts, Gate& gate, bool fail) {
    ++starts;
    // The start is counted before this suspension, so a test can read it while the gate is still
    // closed.
    co_await gate;
    if (fail) throw std::runtime_error("re-authentication failed");
}

// Runs one caller and records how it ended.
QCoro::Task<> singleFlightCaller(SingleFlight& flight, int& starts, Gate& gate, bool fail, int& done,
                                 std::vector<std::string>& errors) {
    try {
        // The lambda is no coroutine itself: it passes its captures on as arguments, which the
        // work's own frame then keeps. The references lead to the test's locals, which have to
        // outlive the flight.
        auto running = flight.run([&starts, &gate, fail] { return singleFlightWork(starts, gate, fail); });
        co_await std::move(running);
    } catch (const std::exception& e) {
        errors.emplace_back(e.what());
    }
    // Reached after success and failure alike, so a test can wait for a number of ended callers
    // whatever their outcome.
    ++done;
}

QCoro::Task<> singleFlightWaiter(SingleFlight& flight, bool& finished, std::string& error) {
    try {
        auto waiting = flight.waitForCurrent();
        co_await std::move(waiting);
    } catch (const std::exception& e) {
        error = e.what();
    }
    finished = true;
}

}  // namespace

TEST(SingleFlightTest, CallersDuringAFlightShareItsOutcome) {
    SingleFlight flight;
    Gate gate;
    int starts = 0;
    int done = 0;
    std::vector<std::string> errors;
    auto a = singleFlightCaller(flight, starts, gate, false, done, errors);
    auto b = singleFlightCaller(flight, starts, gate, false, done, errors);
    auto c = singleFlightCaller(flight, starts, gate, false, done, errors);
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(flight.isInFlight());
    EXPECT_EQ(flight.waitingCount(), 2u);

    gate.open();
    // The first caller ends with the work; the others are resumed from the event loop.
    EXPECT_EQ(done, 1);
    // The flight is over before its waiters have resumed: two callers are still pending here.
    EXPECT_FALSE(flight.isInFlight());
    testsupport::spinUntil([&] { return done == 3; });
    EXPECT_TRUE(errors.empty());

    // Once it has ended, the next call starts a new flight.
    Gate second;
    second.open();
    runTask(singleFlightCaller(flight, starts, second, false, done, errors));
    EXPECT_EQ(starts, 2);
}

TEST(SingleFlightTest, EveryCallerGetsTheFlightsError) {
    SingleFlight flight;
    Gate gate;
    int starts = 0;
    int done = 0;
    std::vector<std::string> errors;
    auto a = singleFlightCaller(flight, starts, gate, true, done, errors);
    // This caller's own work would succeed, but it is never started, so the caller fails with the
    // error of the first.
    auto b = singleFlightCaller(flight, starts, gate, false, done, errors);
    gate.open();
    testsupport::spinUntil([&] { return done == 2; });
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(errors, (std::vector<std::string>{"re-authentication failed", "re-authentication failed"}));
}

TEST(SingleFlightTest, WaitForCurrentWaitsOnlyWhileAFlightRuns) {
    SingleFlight flight;
    runTask(flight.waitForCurrent());  // none: at once

    Gate gate;
    int starts = 0;
    int done = 0;
    std::vector<std::string> errors;
    auto failing = singleFlightCaller(flight, starts, gate, true, done, errors);
    bool waited = false;
    std::string waitError;
    auto waiter = singleFlightWaiter(flight, waited, waitError);
    EXPECT_FALSE(waited);
    gate.open();
    testsupport::spinUntil([&] { return waited; });
    EXPECT_EQ(waitError, "re-authentication failed");
    // Waiting joined the flight without starting work.
    EXPECT_EQ(starts, 1);
}

TEST(SingleFlightTest, WorkThatThrowsBeforeSuspendingFailsTheCaller) {
    SingleFlight flight;
    // Without co_await or co_return this lambda is a plain function, so the exception leaves the
    // call itself, before there is a task to await.
    const std::function<QCoro::Task<>()> work = []() -> QCoro::Task<> { throw std::logic_error("no work"); };
    EXPECT_THROW(runTask(flight.run(work)), std::logic_error);
    EXPECT_FALSE(flight.isInFlight());
}
