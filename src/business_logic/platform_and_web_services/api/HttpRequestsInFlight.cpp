#include "business_logic/platform_and_web_services/api/HttpRequestsInFlight.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <vector>

namespace {

struct InFlightRequests {
    std::vector<HttpRequestInFlight*> requests;
    uint64_t lastId = 0;
};

InFlightRequests& inFlightRequests() {
    static InFlightRequests value;
    return value;
}

// HttpRequestsCancellation objects alive. A plain integer: one that lives
// until the program ends (AppQuit's) may go after the list above.
int g_cancellations = 0;

bool cancelsNewRequests() { return g_cancellations > 0; }

}  // namespace

HttpRequestInFlight::HttpRequestInFlight(std::function<void()> cancel)
    : m_cancel(std::move(cancel)), m_id(++inFlightRequests().lastId) {
    inFlightRequests().requests.push_back(this);
    if (!cancelsNewRequests()) return;
    // Started while the requests are cancelled: cancelled too, from the event
    // loop (its request is not set up yet), unless it has ended by then.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [id = m_id] {
            for (HttpRequestInFlight* request : inFlightRequests().requests) {
                if (request->m_id == id) return request->cancel();
            }
        },
        Qt::QueuedConnection);
}

HttpRequestInFlight::~HttpRequestInFlight() { std::erase(inFlightRequests().requests, this); }

int HttpRequestInFlight::count() { return static_cast<int>(inFlightRequests().requests.size()); }

void HttpRequestInFlight::cancel() {
    if (m_cancelled) return;
    m_cancelled = true;
    if (m_cancel) m_cancel();
}

void HttpRequestInFlight::cancelAll() {
    InFlightRequests& inFlight = inFlightRequests();
    std::vector<uint64_t> ids;
    for (const HttpRequestInFlight* request : inFlight.requests) ids.push_back(request->m_id);
    for (const uint64_t id : ids) {
        for (HttpRequestInFlight* request : inFlight.requests) {
            if (request->m_id == id) {
                request->cancel();
                break;
            }
        }
    }
}

HttpRequestsCancellation::HttpRequestsCancellation() {
    ++g_cancellations;
    HttpRequestInFlight::cancelAll();
}

HttpRequestsCancellation::~HttpRequestsCancellation() { --g_cancellations; }

bool endHttpRequestsInFlight(std::chrono::milliseconds limit) {
    InFlightRequests& inFlight = inFlightRequests();
    if (inFlight.requests.empty()) return true;
    // Those in flight and every later one, until the wait ends.
    const HttpRequestsCancellation cancelling;
    // The callers go on (a caller may try again: that request is cancelled
    // in turn); the deadline's timer wakes the wait when nothing else comes.
    QElapsedTimer clock;
    clock.start();
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.start(limit);
    while (!inFlight.requests.empty() && !clock.hasExpired(limit.count())) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return inFlight.requests.empty();
}
