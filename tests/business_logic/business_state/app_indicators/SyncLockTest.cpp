/*
 * Pins down who may enter the process-wide lock and when: acquire() serves top-level sections in
 * arrival order, while nested() on a held SyncScope enters under the holder's lock, one nested
 * section at a time. A task runs from its call up to its first real wait, so the tests fix the
 * order of arrival simply by the order of the calls. Gates then decide when a section may leave,
 * and the shared steps list shows the order that resulted. Since the lock outlives each test, both
 * fixtures check on the way out that it is free.
 */
#include "business_logic/business_state/app_indicators/SyncLock.h"

#include "business_logic/platform_and_web_services/api/HttpLayerTestFixture.h"
#include "business_logic/platform_and_web_services/api/HttpTransportError.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "business_logic/services/foundation/StateError.h"
#include "support/AsyncTestSupport.h"
#include "support/FakeHttpServer.h"
#include "support/RecordingErrorReporter.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <chrono>
#include <exception>
#include <optional>
#include <vector>

using testsupport::FakeHttpServer;
using testsupport::FakeReply;
using testsupport::Gate;
using testsupport::runTask;
using testsupport::spinUntil;

namespace {

// Records "<name> in" when it enters, waits for its gate, records "<name> out".
QCoro::Task<> syncLockTestTopLevel(QString name, QStringList& steps, Gate& gate) {
    // The scope lives until the coroutine ends, so the lock is given up only after "out" is
    // recorded. name is taken by value because the coroutine outlasts the call; steps and gate are
    // references and must outlive the task.
    SyncScope scope = co_await syncLock().acquire();
    steps << name + QStringLiteral(" in");
    co_await gate;
    steps << name + QStringLiteral(" out");
}

// The same as a nested section of outer.
QCoro::Task<> syncLockTestNested(const SyncScope& outer, QString name, QStringList& steps, Gate& gate) {
    // Waits here for earlier nested sections of outer, and throws StateError if outer has ended by
    // the time its turn comes.
    SyncScope scope = co_await outer.nested();
    scope.requireHeld(syncLock());
    steps << name + QStringLiteral(" in");
    co_await gate;
    steps << name + QStringLiteral(" out");
}

// A holder that hands its scope out, and leaves when its gate opens.
QCoro::Task<> syncLockTestHolder(const SyncScope*& published, Gate& leave) {
    SyncScope scope = co_await syncLock().acquire();
    // Points into the coroutine's own frame, so it is valid only while the holder waits at its
    // gate. It is cleared before the scope is destroyed.
    published = &scope;
    co_await leave;
    published = nullptr;
}

class SyncLockTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Lets queued continuations finish first, so a section that is just ending is not mistaken
        // for a leaked lock.
        testsupport::drainEvents();
        EXPECT_FALSE(syncLock().isLocked()) << "a test left the lock of the run held";
    }
};

TEST_F(SyncLockTest, isOneLockForTheWholeRun) { EXPECT_EQ(&syncLock(), &syncLock()); }

TEST_F(SyncLockTest, topLevelSectionsRunOneAtATimeInArrivalOrder) {
    QStringList steps;
    Gate gates[3];
    auto first = syncLockTestTopLevel("first", steps, gates[0]);
    auto second = syncLockTestTopLevel("second", steps, gates[1]);
    auto third = syncLockTestTopLevel("third", steps, gates[2]);
    gates[2].open();  // third may leave at once when its turn comes
    // With the later gates open first, only the lock can keep second and third from overtaking
    // first.
    gates[1].open();
    EXPECT_EQ(steps, QStringList{"first in"});
    gates[0].open();
    // third can finish only after the other two, so this wait runs all three; the recorded order
    // owes nothing to the order of these awaits.
    runTask(std::move(third));
    runTask(std::move(first));
    runTask(std::move(second));
    EXPECT_EQ(steps, (QStringList{"first in", "first out", "second in", "second out", "third in", "third out"}));
}

TEST_F(SyncLockTest, aNestedSectionEntersAtOnceWhileOthersWaitForTheLock) {
    QStringList steps;
    Gate leave;
    Gate waiterGate;
    Gate nestedGate;
    const SyncScope* holder = nullptr;
    // Runs up to its gate before returning, which is why holder is already set on the next line.
    auto holding = syncLockTestHolder(holder, leave);
    ASSERT_NE(holder, nullptr);
    auto waiter = syncLockTestTopLevel("waiter", steps, waiterGate);

    // Entered synchronously: neither the holder's code nor the waiter is waited for.
    auto nested = syncLockTestNested(*holder, "nested", steps, nestedGate);
    EXPECT_EQ(steps, QStringList{"nested in"});
    nestedGate.open();
    runTask(std::move(nested));

    // The waiter's own gate is out of the way before the holder leaves, so from here it waits for
    // the lock alone.
    waiterGate.open();
    leave.open();
    runTask(std::move(holding));
    runTask(std::move(waiter));
    EXPECT_EQ(steps, (QStringList{"nested in", "nested out", "waiter in", "waiter out"}));
}

TEST_F(SyncLockTest, nestedSectionsStartedTogetherRunOneAfterTheOtherInStartOrder) {
    QStringList steps;
    Gate gates[3];
    // The captures live in the lambda object, not in the coroutine, so the lambda is a named local
    // that outlives the running task.
    auto holder = [&]() -> QCoro::Task<> {
        SyncScope scope = co_await syncLock().acquire();
        // Started together (as runWindowed starts them), then awaited.
        auto a = syncLockTestNested(scope, "a", steps, gates[0]);
        auto b = syncLockTestNested(scope, "b", steps, gates[1]);
        auto c = syncLockTestNested(scope, "c", steps, gates[2]);
        steps << QStringLiteral("all started");
        co_await std::move(a);
        co_await std::move(b);
        co_await std::move(c);
        steps << QStringLiteral("holder out");
    };
    auto running = holder();
    EXPECT_EQ(steps, (QStringList{"a in", "all started"}));
    gates[2].open();
    gates[1].open();
    // Gives b and c a chance to run with their gates open; they must still be queued behind a.
    testsupport::drainEvents();
    EXPECT_EQ(steps, (QStringList{"a in", "all started"}));  // b waits for a, whatever its gate
    gates[0].open();
    runTask(std::move(running));
    EXPECT_EQ(steps,
              (QStringList{"a in", "all started", "a out", "b in", "b out", "c in", "c out", "holder out"}));
}

TEST_F(SyncLockTest, aNestedSectionThatBeginsAfterItsSectionEndedFails) {
    QStringList steps;
    Gate first;
    Gate second;
    // Kept outside the holder so that both tasks outlast its scope.
    std::optional<QCoro::Task<>> started;  // started by the holder, never awaited by it
    std::optional<QCoro::Task<>> late;
    auto holder = [&]() -> QCoro::Task<> {
        SyncScope scope = co_await syncLock().acquire();
        started.emplace(syncLockTestNested(scope, "started", steps, first));
        late.emplace(syncLockTestNested(scope, "late", steps, second));  // waits for its turn
    };
    runTask(holder());
    // "started" is still inside its section here: a nested section does not prolong the hold of
    // the lock.
    EXPECT_FALSE(syncLock().isLocked());

    first.open();
    runTask(std::move(*started));
    // Opened so that a late section that wrongly got in would finish and fail the checks instead
    // of hanging.
    second.open();
    EXPECT_THROW(runTask(std::move(*late)), StateError);
    EXPECT_EQ(steps, (QStringList{"started in", "started out"}));

    // A released scope opens nothing either.
    SyncScope released = runTask([]() -> QCoro::Task<SyncScope> { co_return co_await syncLock().acquire(); }());
    released.release();
    // Can stay shut, because the call must throw before it reaches the gate.
    Gate never;
    EXPECT_THROW(runTask(syncLockTestNested(released, "after release", steps, never)), StateError);
    EXPECT_THROW(released.requireHeld(syncLock()), StateError);
}

TEST_F(SyncLockTest, detachedWorkStartedInsideASectionWaitsForIt) {
    ScopedRecordingReporter reporter;
    QStringList steps;
    Gate leave;
    Gate detachedGate;
    detachedGate.open();
    auto holder = [&]() -> QCoro::Task<> {
        SyncScope scope = co_await syncLock().acquire();
        steps << QStringLiteral("holder in");
        // Asks for the top-level lock, so being started inside the section gives it no priority.
        // Awaiting it here would never end: it needs the lock that this coroutine holds.
        fireAndForget(syncLockTestTopLevel("detached", steps, detachedGate), QStringLiteral("SyncLockTest"));
        co_await leave;
        steps << QStringLiteral("holder out");
    };
    auto running = holder();
    testsupport::drainEvents();
    EXPECT_EQ(steps, QStringList{"holder in"});
    leave.open();
    runTask(std::move(running));
    // A detached task cannot be awaited, so the test spins until its two steps have joined the
    // holder's two.
    spinUntil([&] { return steps.size() == 4; });
    EXPECT_EQ(steps, (QStringList{"holder in", "holder out", "detached in", "detached out"}));
    EXPECT_TRUE(reporter->reports.empty());
}

// A section waiting on a server that never answers is ended by the HTTP
// layer's inactivity time-out, and the next caller then gets the lock.
class SyncLockSilentServerTest : public httplayertest::HttpLayerTest {
protected:
    void TearDown() override {
        // Done before the base class takes the HTTP layer down, while pending work can still
        // finish on it.
        testsupport::drainEvents();
        EXPECT_FALSE(syncLock().isLocked());
        httplayertest::HttpLayerTest::TearDown();
    }
};

TEST_F(SyncLockSilentServerTest, theInactivityTimeOutEndsTheSectionAndTheNextWaiterRuns) {
    FakeHttpServer server;
    HttpTransportSettings settings = settingsFor(server.origin());
    settings.inactivityTimeout = std::chrono::milliseconds(300);
    setUpLayer(settings);
    server.reply("POST", "/api2/silent", FakeReply::noAnswer());
    const QUrl silent = server.url(QStringLiteral("/api2/silent"));

    QStringList steps;
    auto synchronisation = [&]() -> QCoro::Task<> {
        SyncScope scope = co_await syncLock().acquire();
        steps << QStringLiteral("synchronisation in");
        auto request = ProxiedRequest::postForJSON(silent, Json::object());
        // The time-out is thrown from here, so "answered" is never recorded and unwinding destroys
        // the scope, which passes the lock on.
        co_await std::move(request);
        steps << QStringLiteral("answered");
    };
    auto running = synchronisation();
    Gate open;
    open.open();
    auto lockAfter = syncLockTestTopLevel("lock", steps, open);

    const std::exception_ptr error = failureOf(std::move(running));
    EXPECT_EQ(httplayertest::textOfFailure<InactivityTimeoutError>(error),
              QStringLiteral("The server stopped answering (inactivity time-out)."));
    runTask(std::move(lockAfter));
    EXPECT_EQ(steps, (QStringList{"synchronisation in", "lock in", "lock out"}));
    // One request in all: the timed-out call was not sent again.
    EXPECT_EQ(server.requestsTo(QStringLiteral("/api2/silent")).size(), 1u);
}

}  // namespace
