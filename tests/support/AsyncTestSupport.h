#pragma once

// Helpers for tests of coroutines: run the event loop until a task or a
// condition completes (with a watchdog that aborts a hung test instead of
// letting it block the run), and a manual gate that suspended coroutines wait on.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <QCoroTask>

#include <gtest/gtest.h>

#include <coroutine>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace testsupport {

// Failsafe only: a correct test never comes near it, even on a loaded
// two-core machine running the sanitizer build (ctest's own time-out is 600 s).
inline constexpr int kWatchdogMs = 120000;

// Processes events until condition() is true.
inline void spinUntil(const std::function<bool()>& condition) {
    QElapsedTimer watchdog;
    watchdog.start();
    while (!condition()) {
        if (watchdog.elapsed() > kWatchdogMs) qFatal("spinUntil: condition never became true");
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
}

// Lets every event already posted (and those they post in turn, a few rounds deep) run.
inline void drainEvents(int rounds = 5) {
    for (int i = 0; i < rounds; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

namespace detail {
template <class T>
QCoro::Task<> capture(QCoro::Task<T> task, std::optional<std::conditional_t<std::is_void_v<T>, bool, T>>& result,
                      std::exception_ptr& error, bool& done) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            result = true;
        } else {
            result = co_await std::move(task);
        }
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
}
}  // namespace detail

// Runs the event loop until the task completes; returns its value or rethrows its exception.
template <class T>
T runTask(QCoro::Task<T> task) {
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    std::exception_ptr error;
    bool done = false;
    auto runner = detail::capture<T>(std::move(task), result, error, done);
    spinUntil([&] { return done; });
    if (error) std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>) return std::move(*result);
}

// An awaitable that suspends every coroutine awaiting it until open() is called;
// open() resumes them inline, in the order they arrived. Awaiting goes through a
// small awaiter that points back to the gate, so the gate itself is never copied
// into a coroutine frame.
class Gate {
public:
    Gate() = default;
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;

    auto operator co_await() noexcept {
        struct Awaiter {
            Gate* gate;
            bool await_ready() const noexcept { return gate->m_open; }
            void await_suspend(std::coroutine_handle<> h) { gate->m_waiting.push_back(h); }
            void await_resume() const noexcept {}
        };
        return Awaiter{this};
    }

    void open() {
        m_open = true;
        auto waiting = std::exchange(m_waiting, {});
        for (auto h : waiting) h.resume();
    }
    bool isOpen() const { return m_open; }
    std::size_t waitingCount() const { return m_waiting.size(); }

private:
    bool m_open = false;
    std::vector<std::coroutine_handle<>> m_waiting;
};

}  // namespace testsupport
