#pragma once

// The HTTP requests in flight, for the end of the run.
//
// Each request of HttpClient (and of HttpSingleRequestConnection) holds an
// HttpRequestInFlight while it waits for its answer, with what cancels it:
// the request then fails as cancelled (ServerUnreachableError), its caller
// resumed from the event loop.
//
// endHttpRequestsInFlight is the program's end of its requests, once the
// event loop has ended and while the application object still exists: every
// request in flight is cancelled, and so is every one that starts meanwhile;
// the event loop runs until none is left (each caller has gone on with the
// failure), for at most limit. Without it, a request still waiting when the
// run ends keeps its coroutines, its connection and its client for ever.
// True when none is left.
//
// A HttpRequestsCancellation is the same cancellation while the program
// still runs: when the user stops waiting for a server, or when the end of
// the run has begun (AppQuit), every request in flight fails as cancelled at
// once, and so does every one that starts while the cancellation lives.
//
// UI thread only.

#include <chrono>
#include <cstdint>
#include <functional>

class HttpRequestsCancellation {
public:
    HttpRequestsCancellation();
    ~HttpRequestsCancellation();
    HttpRequestsCancellation(const HttpRequestsCancellation&) = delete;
    HttpRequestsCancellation& operator=(const HttpRequestsCancellation&) = delete;
};

class HttpRequestInFlight {
public:
    explicit HttpRequestInFlight(std::function<void()> cancel);
    ~HttpRequestInFlight();
    HttpRequestInFlight(const HttpRequestInFlight&) = delete;
    HttpRequestInFlight& operator=(const HttpRequestInFlight&) = delete;

    // Requests in flight now.
    static int count();

private:
    friend class HttpRequestsCancellation;
    friend bool endHttpRequestsInFlight(std::chrono::milliseconds limit);
    // Every request in flight now is cancelled (each caller resumed from the
    // event loop, never here).
    static void cancelAll();
    void cancel();

    std::function<void()> m_cancel;
    uint64_t m_id;
    bool m_cancelled = false;
};

bool endHttpRequestsInFlight(std::chrono::milliseconds limit);
