/*
 * Lets concurrent callers share one run of a coroutine. The first caller publishes a Flight in
 * m_current and awaits the work, while later callers park their handles in that Flight. When the
 * work ends, finish() marks the Flight done and queues the handles, and each caller then rethrows
 * the stored error, if there is one.
 */
#include "business_logic/services/foundation/SingleFlight.h"

#include <QMetaObject>

#include <utility>

namespace {

struct FlightAwaiter {
    bool ready;
    std::vector<std::coroutine_handle<>>* waiters;
    bool await_ready() const noexcept { return ready; }
    void await_suspend(std::coroutine_handle<> handle) { waiters->push_back(handle); }
    void await_resume() const noexcept {}
};

}  // namespace

QCoro::Task<> SingleFlight::run(std::function<QCoro::Task<>()> work) {
    if (isInFlight()) {
        QCoro::Task<> waiting = waitFor(m_current);
        co_await std::move(waiting);
        co_return;
    }
    const auto flight = std::make_shared<Flight>();
    // Set before work() runs, so that a call made from inside the work joins this flight instead
    // of starting a second one.
    m_current = flight;
    try {
        QCoro::Task<> task = work();
        co_await std::move(task);
    } catch (...) {
        flight->error = std::current_exception();
    }
    finish(flight);
    if (flight->error) std::rethrow_exception(flight->error);
}

QCoro::Task<> SingleFlight::waitForCurrent() {
    if (!isInFlight()) co_return;
    QCoro::Task<> waiting = waitFor(m_current);
    co_await std::move(waiting);
}

// Takes the pointer by value: m_current may already hold a newer flight when the queued resumption
// runs.
QCoro::Task<> SingleFlight::waitFor(std::shared_ptr<Flight> flight) {
    co_await FlightAwaiter{flight->done, &flight->waiters};
    if (flight->error) std::rethrow_exception(flight->error);
}

void SingleFlight::finish(const std::shared_ptr<Flight>& flight) {
    flight->done = true;
    std::vector<std::coroutine_handle<>> waiters = std::exchange(flight->waiters, {});
    for (std::coroutine_handle<> handle : waiters) {
        QMetaObject::invokeMethod(&m_context, [handle] { handle.resume(); }, Qt::QueuedConnection);
    }
}
