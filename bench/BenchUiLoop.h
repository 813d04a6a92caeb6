#pragma once

// What the benchmarks of stories share: the HTTP layer pointed at a local fake
// server, and the longest gap of the UI event loop while a story runs.

#include "business_logic/platform_and_web_services/api/HttpTransportSettings.h"
#include "business_logic/platform_and_web_services/api/ProxiedRequest.h"

#include "support/LoopbackHttpSettings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

// Runs the event loop until done() holds, waiting for events as the
// application's own loop does. (processEvents with a time limit drops
// WaitForMoreEvents: a loop of it polls without ever sleeping, and on a loaded
// machine the scheduler then treats the UI thread as a busy one and makes it
// wait its turn, tens of milliseconds, whatever the story does.) A slow timer
// wakes the loop so that a condition set off this thread is seen too.
inline void spinBenchUntil(const std::function<bool()>& done) {
    QTimer wake;
    wake.start(20);
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// The HTTP layer with the server at origin (no proxy, loopback time-outs),
// set up from the UI thread's event loop.
inline void setUpBenchHttp(const QString& origin, std::chrono::milliseconds inactivity = std::chrono::seconds(60)) {
    bool ready = false;
    auto setup = [](HttpTransportSettings s, bool& flag) -> QCoro::Task<> {
        co_await ProxiedRequest::setupProxy(std::move(s), [](const char*) { return QString(); });
        flag = true;
    }(testsupport::loopbackHttpSettings(origin, inactivity), ready);
    spinBenchUntil([&] { return ready; });
}

// The longest gap between two ticks of a 5 ms timer on the UI thread, over
// every run; totalMs is the last run's length. With TESSARYN_BENCH_GAPS=<ms>
// in the environment, every gap above that many milliseconds is listed on
// stderr with its start and end on the monotonic clock (the clock of
// perf record -k CLOCK_MONOTONIC), to find in a profile what held the thread.
struct UiGapMeter {
    double longestMs = 0;
    double totalMs = 0;
    // Calls start(done), then runs the event loop until done is true.
    void run(const std::function<void(bool& done)>& start) {
        bool done = false;
        runUntil([&] { start(done); }, [&] { return done; });
    }
    // Calls start(), then runs the event loop until finished() holds.
    void runUntil(const std::function<void()>& start, const std::function<bool()>& finished) {
        QElapsedTimer clock;
        qint64 lastTickNs = 0;
        double gapMs = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(5);
        const char* listed = std::getenv("TESSARYN_BENCH_GAPS");
        const double listedAboveMs = listed ? std::atof(listed) : -1;
        // The clock's start on the monotonic clock, in seconds (QElapsedTimer
        // reads CLOCK_MONOTONIC here).
        double startS = 0;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            const double thisGapMs = static_cast<double>(now - lastTickNs) / 1e6;
            gapMs = std::max(gapMs, thisGapMs);
            if (listedAboveMs >= 0 && thisGapMs > listedAboveMs) {
                std::fprintf(stderr, "UI gap %.1f ms from %.6f to %.6f\n", thisGapMs,
                             startS + static_cast<double>(lastTickNs) / 1e9, startS + static_cast<double>(now) / 1e9);
            }
            lastTickNs = now;
        });
        clock.start();
        startS = static_cast<double>(clock.msecsSinceReference()) / 1e3;
        ticker.start();
        start();
        spinBenchUntil(finished);
        ticker.stop();
        const double elapsedMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        gapMs = std::max(gapMs, elapsedMs - static_cast<double>(lastTickNs) / 1e6);
        longestMs = std::max(longestMs, gapMs);
        totalMs = elapsedMs;
    }
};
