#pragma once

// A first-in first-out asynchronous lock for coroutines running on one thread
// (the UI thread). Acquiring it yields a SyncScope that holds the lock until it
// is destroyed or released. Re-entry is explicit: an entry point acquires the
// lock once, and every operation that must run inside the same section takes a
// `const SyncScope&` instead of acquiring again.
//
//     QCoro::Task<> Engine::synchronise() {
//         SyncScope scope = co_await m_lock.acquire();
//         co_await sendQueue(scope);          // takes const SyncScope&, checks requireHeld
//     }                                       // released here, even on exception
//
// Nested sections. An operation that runs a section of its own but may be
// called from inside another one opens a nested section of the caller's scope:
//
//     QCoro::Task<> Engine::synchroniseSharedVault(const SyncScope& outer) {
//         SyncScope scope = co_await outer.nested();
//         ...
//     }
//
// A nested section never waits for the lock (its caller holds it) and never for
// the code of the section that opened it; nested sections of the same scope
// wait for each other, in the order they were opened. So a holder may start
// several of them together and await them: they run one after the other. A
// nested section that is opened, or whose turn comes, after the scope it
// belongs to has ended fails with StateError: nested work must be awaited
// inside its section. A section that ends while nested sections still run (it
// did not await them) leaves them outside the lock: their own nested sections
// and requireHeld checks fail from then on.
//
// Waiters are served in arrival order; a waiter that receives the lock is
// resumed from the event loop (never from inside the releaser's code).
//
// GCC 12: put the task of a capturing lambda in a named variable before
// awaiting it (`auto task = lock.synchronized([&](const SyncScope& s) {...});
// co_await std::move(task);`), never the lambda inside the co_await expression.

#include <QObject>

#include <QCoroTask>

#include <coroutine>
#include <cstddef>
#include <deque>
#include <memory>
#include <type_traits>
#include <utility>

class AsyncLock;

class SyncScope {
    struct Section;

public:
    class Nesting;

    SyncScope(SyncScope&& other) noexcept : m_section(std::move(other.m_section)) {}
    SyncScope& operator=(SyncScope&& other) noexcept;
    SyncScope(const SyncScope&) = delete;
    SyncScope& operator=(const SyncScope&) = delete;
    ~SyncScope() { release(); }

    // True while this scope (and, for a nested one, every scope it is nested
    // in) is open and belongs to the given lock.
    bool holds(const AsyncLock& lock) const;
    // True while this scope and every scope it is nested in are open.
    bool isHeld() const;

    // Throws StateError when this scope does not (or no longer) hold the lock:
    // for operations that must only run inside a section of that lock.
    void requireHeld(const AsyncLock& lock) const;

    // Ends this section before the end of the scope; does nothing the second time.
    void release() noexcept;

    // Opens a nested section of this one: `SyncScope inner = co_await scope.nested();`.
    // Fails with StateError when this scope is no longer held, at once or when
    // its turn comes.
    [[nodiscard]] Nesting nested() const;

    // Runs work(inner) inside a nested section of this one (see nested()). Work
    // is a callable taking `const SyncScope&` and returning a QCoro::Task; its
    // result (or exception) is passed on, and the nested section ends in every case.
    template <class Work>
    auto synchronized(Work work) const -> std::invoke_result_t<Work&, const SyncScope&>;

private:
    friend class AsyncLock;
    explicit SyncScope(std::shared_ptr<Section> section) noexcept : m_section(std::move(section)) {}

    std::shared_ptr<Section> m_section;
};

class AsyncLock {
    struct Waiter {
        std::coroutine_handle<> handle;
        bool granted = false;
    };

public:
    // The awaitable returned by acquire(): `SyncScope s = co_await lock.acquire();`.
    class [[nodiscard]] Acquisition {
    public:
        // Movable only because some compilers move the awaiter into the coroutine
        // frame; a moved-from Acquisition owns nothing.
        Acquisition(Acquisition&& other) noexcept
            : m_lock(other.m_lock), m_waiter(std::move(other.m_waiter)),
              m_owning(std::exchange(other.m_owning, false)) {}
        Acquisition(const Acquisition&) = delete;
        Acquisition& operator=(const Acquisition&) = delete;
        Acquisition& operator=(Acquisition&&) = delete;
        ~Acquisition();

        bool await_ready() noexcept;
        void await_suspend(std::coroutine_handle<> awaiting);
        SyncScope await_resume() noexcept;

    private:
        friend class AsyncLock;
        friend class SyncScope;
        explicit Acquisition(AsyncLock* lock) noexcept : m_lock(lock) {}
        // The lock is ours: hands it over (no longer owned by this object).
        void takeOver() noexcept;

        AsyncLock* m_lock;
        std::shared_ptr<Waiter> m_waiter;  // set while queued or granted but not yet resumed
        bool m_owning = false;             // the lock is ours and not yet handed to a SyncScope
    };

    AsyncLock() = default;
    AsyncLock(const AsyncLock&) = delete;
    AsyncLock& operator=(const AsyncLock&) = delete;
    // The lock must outlive every section and every waiter.
    ~AsyncLock() = default;

    Acquisition acquire() noexcept { return Acquisition(this); }

    // Runs work(scope) inside a section of this lock. Work is a callable taking
    // `const SyncScope&` and returning a QCoro::Task; its result (or exception)
    // is passed on, and the lock is released in every case.
    template <class Work>
    auto synchronized(Work work) -> std::invoke_result_t<Work&, const SyncScope&>;

    bool isLocked() const { return m_locked; }
    std::size_t waitingCount() const { return m_waiters.size(); }

private:
    friend class SyncScope;
    void release() noexcept;
    void removeWaiter(const std::shared_ptr<Waiter>& waiter) noexcept;

    bool m_locked = false;
    std::deque<std::shared_ptr<Waiter>> m_waiters;
    // Context of the queued resumptions: they are dropped if the lock goes away.
    QObject m_context;
};

// The awaitable returned by SyncScope::nested(). It keeps the outer section
// alive while it waits, so that the outer scope may end meanwhile.
class [[nodiscard]] SyncScope::Nesting {
public:
    Nesting(Nesting&&) noexcept = default;
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;
    Nesting& operator=(Nesting&&) = delete;
    ~Nesting() = default;

    bool await_ready() noexcept { return m_turn.await_ready(); }
    void await_suspend(std::coroutine_handle<> awaiting) { m_turn.await_suspend(awaiting); }
    // Throws StateError when the outer section ended before this one's turn.
    SyncScope await_resume();

private:
    friend class SyncScope;
    Nesting(std::shared_ptr<Section> outer, AsyncLock::Acquisition turn) noexcept
        : m_outer(std::move(outer)), m_turn(std::move(turn)) {}

    std::shared_ptr<Section> m_outer;  // declared first: outlives m_turn, whose lock it holds
    AsyncLock::Acquisition m_turn;     // a turn among the nested sections of m_outer
};

template <class Work>
auto AsyncLock::synchronized(Work work) -> std::invoke_result_t<Work&, const SyncScope&> {
    SyncScope scope = co_await acquire();
    co_return co_await work(std::as_const(scope));
}

template <class Work>
auto SyncScope::synchronized(Work work) const -> std::invoke_result_t<Work&, const SyncScope&> {
    // nested() runs before the first suspension, while the caller's scope is alive.
    SyncScope inner = co_await nested();
    co_return co_await work(std::as_const(inner));
}
