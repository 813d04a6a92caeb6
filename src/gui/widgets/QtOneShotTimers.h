#pragma once

// The QTimer-based source behind the widgets' injectable timers (the search
// field's debounce, the toasts' durations and fades): start() runs callback
// once after delay, on the UI thread, unless its handle is cancelled first.
// Timers still pending go with the source. Source is the interface (a Handle
// type, start and cancel); tests give the widgets their own by-hand source.

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <unordered_map>
#include <utility>

template <class Source>
class QtOneShotTimers final : public Source {
public:
    using Handle = typename Source::Handle;

    Handle start(std::chrono::milliseconds delay, std::function<void()> callback) override {
        const Handle handle = ++m_last;
        auto* timer = new QTimer(&m_owner);
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, &m_owner, [this, handle, callback = std::move(callback)] {
            cancel(handle);
            callback();
        });
        m_timers.emplace(handle, timer);
        timer->start(delay);
        return handle;
    }

    void cancel(Handle handle) override {
        const auto found = m_timers.find(handle);
        if (found == m_timers.end()) return;
        found->second->stop();
        found->second->deleteLater();
        m_timers.erase(found);
    }

private:
    QObject m_owner;  // the parent of the timers
    Handle m_last = 0;
    std::unordered_map<Handle, QTimer*> m_timers;
};
