/*
 * Starts timers through a replaceable factory, or over a QTimer while that factory is empty.
 * Swapping the factory affects only later starts; running timers keep their implementation.
 */
#include "business_logic/services/foundation/AppTimer.h"

#include <QTimer>

#include <algorithm>
#include <climits>
#include <utility>

namespace {

class QtAppTimer final : public AppTimer {
public:
    QtAppTimer(std::chrono::milliseconds interval, Mode mode, std::function<void()> onTimeout) {
        m_timer.setSingleShot(mode == Mode::singleShot);
        m_timer.setInterval(interval);
        // Qt keeps the connected function alive while it runs, also when it
        // destroys this timer.
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [callback = std::move(onTimeout)] {
            // An empty std::function would throw when called, so a timer without a callback just
            // elapses.
            if (callback) callback();
        });
        m_timer.start();
    }
    bool isActive() const override { return m_timer.isActive(); }

private:
    // Destroying this member stops the timer and, as it is also the connection's context, drops
    // the callback.
    QTimer m_timer;
};

AppTimerFactory& installedAppTimerFactory() {
    static AppTimerFactory factory;
    return factory;
}

}  // namespace

std::unique_ptr<AppTimer> startAppTimer(std::chrono::milliseconds interval, AppTimer::Mode mode,
                                        std::function<void()> onTimeout) {
    // Clamped before the choice, so a replacement factory gets the same range: -5 ms becomes 0, 30
    // days (2,592,000,000 ms) becomes 2,147,483,647.
    interval = std::clamp(interval, std::chrono::milliseconds(0), std::chrono::milliseconds(INT_MAX));
    if (const AppTimerFactory& factory = installedAppTimerFactory()) return factory(interval, mode, std::move(onTimeout));
    return std::make_unique<QtAppTimer>(interval, mode, std::move(onTimeout));
}

AppTimerFactory setAppTimerFactory(AppTimerFactory factory) {
    return std::exchange(installedAppTimerFactory(), std::move(factory));
}
