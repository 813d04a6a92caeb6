#pragma once

// The timers of the application's own schedules (the automatic lock of the
// vaults, the update check, the emergency-message fetch): one callback run
// once after a delay, or every period. Every such timer comes from one
// replaceable factory, QTimer by default, so that tests fire them by hand
// instead of waiting.
//
// Destroying a timer cancels it. A single-shot timer is no longer active once
// its callback starts; the callback may destroy the timer that runs it.
// Event-loop thread only.

#include <chrono>
#include <functional>
#include <memory>

class AppTimer {
public:
    enum class Mode { singleShot, repeating };

    virtual ~AppTimer() = default;
    virtual bool isActive() const = 0;
};

using AppTimerFactory = std::function<std::unique_ptr<AppTimer>(std::chrono::milliseconds interval,
                                                                AppTimer::Mode mode, std::function<void()> onTimeout)>;

// A started timer from the factory in place. A negative interval counts as 0
// (the next turn of the event loop); one longer than a QTimer can hold (about
// 24 days) is cut to that.
std::unique_ptr<AppTimer> startAppTimer(std::chrono::milliseconds interval, AppTimer::Mode mode,
                                        std::function<void()> onTimeout);

// Replaces the factory (an empty one restores QTimer); returns the previous one.
AppTimerFactory setAppTimerFactory(AppTimerFactory factory);
