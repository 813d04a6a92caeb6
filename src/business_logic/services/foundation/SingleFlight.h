#pragma once

// One operation in flight at a time, shared by every caller that asks for it
// meanwhile: the first caller starts it, the later ones wait for its outcome
// and get the same result, its error included. Once it has ended, the next
// call starts a new one. UI thread only.
//
//     SingleFlight m_reauth;
//     QCoro::Task<> Client::reauthenticate() {
//         auto flight = m_reauth.run([this] { return authenticateOnce(); });
//         co_await std::move(flight);    // ten callers at once: one authenticateOnce()
//     }
//
// Waiters are resumed from the event loop, never from inside the code that
// ended the operation. An operation whose SingleFlight is destroyed while it
// runs leaves its waiters suspended: keep the owner alive while calls run.

#include <QObject>

#include <QCoroTask>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

class SingleFlight {
public:
    SingleFlight() = default;
    SingleFlight(const SingleFlight&) = delete;
    SingleFlight& operator=(const SingleFlight&) = delete;

    // Starts work() unless an operation is in flight, then completes with the
    // outcome of the operation in flight (its value is the work's completion,
    // its error the work's error, rethrown to every caller).
    QCoro::Task<> run(std::function<QCoro::Task<>()> work);

    // Completes with the outcome of the operation in flight, at once when none is.
    QCoro::Task<> waitForCurrent();

    bool isInFlight() const { return m_current && !m_current->done; }
    // Callers waiting for the operation in flight (not counting the one that started it).
    std::size_t waitingCount() const { return m_current ? m_current->waiters.size() : 0; }

private:
    struct Flight {
        bool done = false;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
    };

    // Suspends until flight is done (resumed from the event loop), then rethrows its error.
    QCoro::Task<> waitFor(std::shared_ptr<Flight> flight);
    void finish(const std::shared_ptr<Flight>& flight);

    std::shared_ptr<Flight> m_current;
    // Context of the queued resumptions: they are dropped with this object.
    QObject m_context;
};
