/*
 * These tests check a coroutine lock whose ownership is a SyncScope: who enters when, what ends a
 * section, and what a scope still proves afterwards. Task coroutines here run at once up to their
 * first real wait, so the order of the calls fixes the order of the queue. Gates then hold a
 * section inside at a chosen point, while spinUntil and runTask let pending resumptions happen.
 * The later tests repeat the questions for nested sections, which take turns within an outer scope
 * while the lock itself stays held.
 */
#include "business_logic/services/foundation/AsyncLock.h"

#include "business_logic/services/foundation/StateError.h"
#include "support/AsyncTestSupport.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <stdexcept>

using testsupport::Gate;
using testsupport::runTask;
using testsupport::spinUntil;

namespace {

// Takes the lock, records its entry, stays inside until its gate opens.
QCoro::Task<> section(AsyncLock& lock, QString name, QStringList& entries, int& inside, int& maxInside,
                      Gate& gate) {
    // The scope lives until the coroutine ends, so the lock is still held when the counter goes
    // down again. Two sections inside together would push maxInside to 2.
    SyncScope scope = co_await lock.acquire();
    ++inside;
    maxInside = std::max(maxInside, inside);
    entries << name;
    co_await gate;
    --inside;
}

}  // namespace

TEST(AsyncLockTest, WaitersEnterOneAtATimeInArrivalOrder) {
    AsyncLock lock;
    QStringList entries;
    int inside = 0;
    int maxInside = 0;
    Gate gates[4];

    // The first section takes the free lock at once; the others queue behind it.
    auto first = section(lock, "first", entries, inside, maxInside, gates[0]);
    auto a = section(lock, "a", entries, inside, maxInside, gates[1]);
    auto b = section(lock, "b", entries, inside, maxInside, gates[2]);
    auto c = section(lock, "c", entries, inside, maxInside, gates[3]);
    // The first section has already entered during its call, while the other three stopped at
    // acquire(). The holder is not part of waitingCount(), hence 3 and not 4.
    EXPECT_EQ(entries, QStringList{"first"});
    EXPECT_EQ(lock.waitingCount(), 3U);

    // A late comer after the first release still queues behind a, b and c.
    gates[0].open();
    auto late = lock.synchronized([&](const SyncScope&) -> QCoro::Task<> {
        entries << "late";
        co_return;
    });
    // The second entry decides the matter: it would be "late" if a newcomer could overtake the
    // queue.
    spinUntil([&] { return entries.size() == 2; });
    EXPECT_EQ(entries.last(), "a");

    gates[2].open();  // b may leave at once when its turn comes
    gates[1].open();
    // The four entries are first, a, b and c. The gate of c is still closed, so c keeps the lock
    // and late cannot have entered yet.
    spinUntil([&] { return entries.size() == 4; });
    gates[3].open();
    runTask(std::move(late));

    EXPECT_EQ(entries, (QStringList{"first", "a", "b", "c", "late"}));
    EXPECT_EQ(maxInside, 1);
    EXPECT_FALSE(lock.isLocked());
    EXPECT_EQ(lock.waitingCount(), 0U);
}

TEST(AsyncLockTest, ReleaseDoesNotRunTheNextWaiterInsideTheReleasingCode) {
    AsyncLock lock;
    QStringList events;
    // The waiter queues while the holder is inside.
    SyncScope held = runTask([&]() -> QCoro::Task<SyncScope> { co_return co_await lock.acquire(); }());
    // The call itself queues the waiter, because held still owns the lock; its work has not run
    // when the call returns.
    auto waiter = lock.synchronized([&](const SyncScope&) -> QCoro::Task<> {
        events << "waiter";
        co_return;
    });
    // Release may only schedule the waiter. Resuming it right here would put "waiter" first in the
    // list and run foreign code in the middle of the releaser's own step.
    held.release();
    events << "releaser goes on";
    runTask(std::move(waiter));
    EXPECT_EQ(events, (QStringList{"releaser goes on", "waiter"}));
}

TEST(AsyncLockTest, SectionEndReleasesTheLockInEveryCase) {
    // Each case is one way to end a section; throws tells whether a runtime_error has to come out
    // of its task.
    struct Case {
        const char* name;
        std::function<QCoro::Task<>(AsyncLock&)> section;
        bool throws;
    };
    const Case cases[] = {
        {"scope ends normally",
         [](AsyncLock& lock) -> QCoro::Task<> {
             SyncScope scope = co_await lock.acquire();
             EXPECT_TRUE(scope.holds(lock));
         },
         false},
        {"exception inside the scope",
         [](AsyncLock& lock) -> QCoro::Task<> {
             SyncScope scope = co_await lock.acquire();
             throw std::runtime_error("failed inside");
         },
         true},
        {"synchronized work throws",
         [](AsyncLock& lock) -> QCoro::Task<> {
             co_await lock.synchronized([](const SyncScope&) -> QCoro::Task<> {
                 throw std::runtime_error("failed inside");
                 // Never reached, but it makes the lambda a coroutine. Without it the exception
                 // would leave the plain call and not travel through a task.
                 co_return;
             });
         },
         true},
        {"early release then moved scope",
         [](AsyncLock& lock) -> QCoro::Task<> {
             SyncScope scope = co_await lock.acquire();
             // Ownership moves along with the scope. The emptied one must not release the lock
             // when it is destroyed, as moved may still hold it.
             SyncScope moved = std::move(scope);
             EXPECT_FALSE(scope.isHeld());
             EXPECT_TRUE(moved.holds(lock));
             moved.release();
             moved.release();  // a second release is harmless
             EXPECT_FALSE(moved.holds(lock));
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AsyncLock lock;
        // Someone waits behind the section: it must get the lock afterwards.
        SyncScope first = runTask([&]() -> QCoro::Task<SyncScope> { co_return co_await lock.acquire(); }());
        // The section starts now and stops at its acquire(), since first holds the lock. With next
        // queued after it, the order is first, tested, next.
        auto tested = c.section(lock);
        bool nextEntered = false;
        auto next = lock.synchronized([&](const SyncScope&) -> QCoro::Task<> {
            nextEntered = true;
            co_return;
        });
        first.release();
        if (c.throws) {
            EXPECT_THROW(runTask(std::move(tested)), std::runtime_error);
        } else {
            EXPECT_NO_THROW(runTask(std::move(tested)));
        }
        // Finishes only if the tested section gave the lock up, whether it ended normally or by an
        // exception.
        runTask(std::move(next));
        EXPECT_TRUE(nextEntered);
        EXPECT_FALSE(lock.isLocked());
    }
}

TEST(AsyncLockTest, OperationsInsideTheSectionUseTheScopeWithoutAcquiringAgain) {
    AsyncLock lock;
    QStringList steps;
    // The scope parameter is the proof of ownership, so the operation checks it and does not
    // acquire. Another acquire() would queue behind the very section that awaits it, and neither
    // could go on. The name is taken by value so that the coroutine frame has its own copy.
    auto inner = [&](const SyncScope& scope, QString name) -> QCoro::Task<int> {
        scope.requireHeld(lock);
        steps << name;
        co_return 1;
    };
    const int sum = runTask(lock.synchronized([&](const SyncScope& scope) -> QCoro::Task<int> {
        const int first = co_await inner(scope, "one");
        const int second = co_await inner(scope, "two");
        co_return first + second;
    }));
    EXPECT_EQ(sum, 2);
    EXPECT_EQ(steps, (QStringList{"one", "two"}));
    EXPECT_FALSE(lock.isLocked());
}

TEST(AsyncLockTest, ScopeOfAnotherLockOrAnEndedSectionIsRefused) {
    AsyncLock lock;
    AsyncLock other;
    // The closure is a temporary that dies at the end of this statement, and the coroutine reads
    // its captures through it. That works because runTask returns only with the finished result.
    SyncScope scope = runTask([&]() -> QCoro::Task<SyncScope> { co_return co_await other.acquire(); }());
    EXPECT_THROW(scope.requireHeld(lock), std::logic_error);
    EXPECT_NO_THROW(scope.requireHeld(other));
    // Once released, the scope is refused even for the lock it came from.
    scope.release();
    EXPECT_THROW(scope.requireHeld(other), std::logic_error);
}

// A waiting coroutine that is destroyed (not merely detached) gives up its place
// or, when the lock was already handed to it, passes the lock on.
namespace {

// A bare coroutine whose frame belongs to the test. It starts at once and stays suspended at its
// end, so the frame goes away only through handle.destroy(). There is no destructor to do this, so
// each user must call it exactly once. An exception ends the process, because nobody awaits the
// result.
struct ManualCoroutine {
    struct promise_type {
        ManualCoroutine get_return_object() { return {std::coroutine_handle<promise_type>::from_promise(*this)}; }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };
    std::coroutine_handle<promise_type> handle;
};

ManualCoroutine waitForLock(AsyncLock& lock, bool& entered) {
    // Destroying the frame during this wait means that scope was never constructed, so only the
    // destruction of the pending wait can give the place or the lock back.
    SyncScope scope = co_await lock.acquire();
    entered = true;
}

}  // namespace

TEST(AsyncLockTest, DestroyedWaiterLosesItsPlaceWithoutBlockingTheOthers) {
    // The waiter is destroyed at two moments: while it is still in the queue, and after the lock
    // was handed to it but before its resumption ran.
    for (bool grantedBeforeDestruction : {false, true}) {
        SCOPED_TRACE(grantedBeforeDestruction ? "granted, not yet resumed" : "still queued");
        AsyncLock lock;
        SyncScope holder = runTask([&]() -> QCoro::Task<SyncScope> { co_return co_await lock.acquire(); }());
        bool destroyedEntered = false;
        bool nextEntered = false;
        ManualCoroutine destroyed = waitForLock(lock, destroyedEntered);
        auto next = lock.synchronized([&](const SyncScope&) -> QCoro::Task<> {
            nextEntered = true;
            co_return;
        });
        EXPECT_EQ(lock.waitingCount(), 2U);
        if (grantedBeforeDestruction) holder.release();  // queued resumption not yet run
        // In the granted case a resumption is still pending for this frame. It must not run any
        // more, and the lock has to go on to next.
        destroyed.handle.destroy();
        // This is the real release in the queued case; in the granted case the holder is already
        // empty and the call does nothing.
        holder.release();
        runTask(std::move(next));
        EXPECT_FALSE(destroyedEntered);
        EXPECT_TRUE(nextEntered);
        EXPECT_FALSE(lock.isLocked());
    }
}

// ---- nested sections --------------------------------------------------------

namespace {

// A nested section of outer that records its entry and leaves when its gate opens.
QCoro::Task<> asyncLockNestedSection(const SyncScope& outer, QString name, QStringList& entries, Gate& gate) {
    // Waits for the turn among the sections nested directly in outer, not for the lock, which
    // outer already holds.
    SyncScope scope = co_await outer.nested();
    entries << name;
    co_await gate;
}

// A free function keeps the lock reference in its own frame, so no closure has to outlive the
// coroutine.
QCoro::Task<SyncScope> asyncLockTake(AsyncLock& lock) { co_return co_await lock.acquire(); }

// The counterpart of waitForLock for a turn within outer; the caller has to destroy the handle.
ManualCoroutine asyncLockWaitNested(const SyncScope& outer, bool& entered) {
    SyncScope scope = co_await outer.nested();
    entered = true;
}

}  // namespace

TEST(AsyncLockTest, aNestedSectionHoldsTheLockOfItsOuterSection) {
    AsyncLock lock;
    AsyncLock other;
    SyncScope outer = runTask(asyncLockTake(lock));
    SyncScope inner = runTask([&]() -> QCoro::Task<SyncScope> { co_return co_await outer.nested(); }());
    EXPECT_TRUE(inner.holds(lock));
    EXPECT_FALSE(inner.holds(other));
    EXPECT_NO_THROW(inner.requireHeld(lock));

    // Ending the outer section ends every section nested in it.
    outer.release();
    EXPECT_FALSE(inner.holds(lock));
    EXPECT_THROW(inner.requireHeld(lock), StateError);
    // A nested scope may be released after its outer one; the lock stays free.
    inner.release();
    EXPECT_FALSE(lock.isLocked());
}

TEST(AsyncLockTest, aSectionNestedInANestedSectionDoesNotWaitForItsSiblings) {
    AsyncLock lock;
    QStringList entries;
    Gate gates[3];
    SyncScope outer = runTask(asyncLockTake(lock));
    // first takes the outer section's turn; its own nested section must not wait for that turn.
    auto first = [&]() -> QCoro::Task<> {
        SyncScope scope = co_await outer.nested();
        entries << QStringLiteral("first");
        // The section is opened on scope, not on outer. Opened on outer it would queue behind
        // first, which awaits it on the next line, and both would wait forever.
        auto deeper = asyncLockNestedSection(scope, QStringLiteral("deeper"), entries, gates[0]);
        co_await std::move(deeper);
        co_await gates[1];
    };
    // The lambda stays in a variable because its coroutine uses the captures until it ends. This
    // call runs through "first" and "deeper" and stops at gates[0].
    auto running = first();
    auto sibling = asyncLockNestedSection(outer, QStringLiteral("sibling"), entries, gates[2]);
    EXPECT_EQ(entries, (QStringList{"first", "deeper"}));
    gates[0].open();
    // With its own gate open, only the missing turn can still keep the sibling out.
    gates[2].open();
    // Lets pending resumptions run, so the unchanged list shows real waiting and not just a
    // resumption that was not yet due.
    testsupport::drainEvents();
    EXPECT_EQ(entries, (QStringList{"first", "deeper"}));  // the sibling waits for first
    gates[1].open();
    runTask(std::move(running));
    runTask(std::move(sibling));
    EXPECT_EQ(entries, (QStringList{"first", "deeper", "sibling"}));
    outer.release();
    EXPECT_FALSE(lock.isLocked());
}

TEST(AsyncLockTest, aFailingNestedSectionPassesTheTurnOnAndTheOuterSectionGoesOn) {
    AsyncLock lock;
    QStringList entries;
    Gate failNow;
    Gate open;
    // Opened in advance, so next leaves as soon as it has its turn.
    open.open();
    auto outerWork = [&](const SyncScope& scope) -> QCoro::Task<int> {
        // Starts at once, records its entry and then waits inside at failNow, which keeps the turn
        // taken while next queues.
        auto failing = scope.synchronized([&](const SyncScope&) -> QCoro::Task<> {
            entries << QStringLiteral("failing");
            co_await failNow;
            throw std::runtime_error("nested failure");
        });
        // Queued behind failing: it gets the turn when failing ends with its failure.
        auto next = asyncLockNestedSection(scope, QStringLiteral("next"), entries, open);
        failNow.open();
        try {
            co_await std::move(failing);
        } catch (const std::runtime_error&) {
            // Recorded before "next": the failure reaches the awaiting code first, and the queued
            // section enters only once the outer work waits again.
            entries << QStringLiteral("caught");
        }
        co_await std::move(next);
        // The nested failure ended just the nested section; the outer scope must still own the
        // lock.
        scope.requireHeld(lock);
        co_return 7;
    };
    EXPECT_EQ(runTask(lock.synchronized(outerWork)), 7);
    EXPECT_EQ(entries, (QStringList{"failing", "caught", "next"}));
    EXPECT_FALSE(lock.isLocked());
}

TEST(AsyncLockTest, aDestroyedNestedWaiterLosesItsTurnWithoutBlockingTheOthers) {
    AsyncLock lock;
    QStringList entries;
    Gate firstGate;
    Gate open;
    open.open();
    SyncScope outer = runTask(asyncLockTake(lock));
    auto first = asyncLockNestedSection(outer, QStringLiteral("first"), entries, firstGate);
    bool destroyedEntered = false;
    ManualCoroutine destroyed = asyncLockWaitNested(outer, destroyedEntered);
    auto last = asyncLockNestedSection(outer, QStringLiteral("last"), entries, open);
    // Leaves the queue while first still has the turn. If its entry stayed behind, the turn would
    // go to a dead waiter and last would never enter.
    destroyed.handle.destroy();
    firstGate.open();
    runTask(std::move(first));
    runTask(std::move(last));
    EXPECT_FALSE(destroyedEntered);
    EXPECT_EQ(entries, (QStringList{"first", "last"}));
}
