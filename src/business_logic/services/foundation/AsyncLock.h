#pragma once

// A first-in first-out asynchronous lock for coroutines running on one thread
// (the UI thread). Acquiring it yields a SyncScope that holds the lock until it
// is destroyed or released. Re-entry is explicit: an entry point acquires the
// lock once, and every operation that must run inside the same section takes a
// `const SyncScope&` instead of acquiring again.
//
//     QCoro::Task<> Engine::synchronise() {
//         SyncScope scope = co_await m_lock.acquire();
//         co_await sendQueue(scope);          // takes const SyncScope&
//     }                                       // released here, even on exception
//
// Waiters are served in arrival order; a waiter that receives the lock is
// resumed from the event loop (never from inside the releaser's code).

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
public:
    SyncScope(SyncScope&& other) noexcept : m_lock(std::exchange(other.m_lock, nullptr)) {}
    SyncScope& operator=(SyncScope&& other) noexcept;
    SyncScope(const SyncScope&) = delete;
    SyncScope& operator=(const SyncScope&) = delete;
    ~SyncScope() { release(); }

    // True while this scope still holds the given lock.
    bool holds(const AsyncLock& lock) const { return m_lock == &lock; }
    bool isHeld() const { return m_lock != nullptr; }

    // Throws std::logic_error when this scope does not (or no longer) hold the lock:
    // for operations that must only run inside a section of that lock.
    void requireHeld(const AsyncLock& lock) const;

    // Releases the lock before the end of the scope; does nothing the second time.
    void release() noexcept;

private:
    friend class AsyncLock;
    explicit SyncScope(AsyncLock* lock) noexcept : m_lock(lock) {}

    AsyncLock* m_lock = nullptr;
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
        explicit Acquisition(AsyncLock* lock) noexcept : m_lock(lock) {}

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

template <class Work>
auto AsyncLock::synchronized(Work work) -> std::invoke_result_t<Work&, const SyncScope&> {
    SyncScope scope = co_await acquire();
    co_return co_await work(std::as_const(scope));
}
