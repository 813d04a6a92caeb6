#pragma once

// A value that others can listen to. Setting a value equal to the current one
// notifies nobody; otherwise every listener is called, in the order in which
// it subscribed, with the new value. A listener that throws is reported to the
// error reporter (under the observable's name) and the others still run.
//
// subscribe() gives a Subscription: the listener stays registered while the
// Subscription lives (or until unsubscribe()), and the Subscription may
// outlive the observable. A listener may unsubscribe itself or others, or
// subscribe new listeners, while being notified: those removed are not called
// any more, those added are called from the next change on. A listener that
// sets a new value starts a nested notification with that value, and the
// outer one stops there: no listener gets an older value after a newer one.
//
// Equality is T's operator==. For std::shared_ptr<const X> that is identity
// (the same object), which is what published immutable states want: a rebuilt
// state is a new object and always notifies.
//
// Single-threaded: use from the thread that owns the value (the UI thread).
//
//     ObservableValue<int> counter(0, "counter");
//     Subscription s = counter.subscribe([](const int& v) { ... });
//     counter.setValue(1);  // the listener runs
//     counter.setValue(1);  // nothing happens

#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// Keeps one listener registered; unregisters it when destroyed. Move-only.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : m_cancel(std::move(cancel)) {}
    Subscription(Subscription&& other) noexcept : m_cancel(std::exchange(other.m_cancel, nullptr)) {}
    Subscription& operator=(Subscription&& other) noexcept;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { unsubscribe(); }

    // Removes the listener; does nothing the second time.
    void unsubscribe() noexcept;
    bool isActive() const { return static_cast<bool>(m_cancel); }

private:
    std::function<void()> m_cancel;
};

namespace observable_detail {
// Hands a listener's failure to the error reporter; never throws.
void reportListenerFailure(std::exception_ptr error, const QString& observableName) noexcept;
}  // namespace observable_detail

template <class T>
class ObservableValue {
public:
    using Listener = std::function<void(const T&)>;

    explicit ObservableValue(T initial = T{}, QString name = QStringLiteral("ObservableValue"))
        : m_value(std::move(initial)), m_listeners(std::make_shared<Listeners>()), m_name(std::move(name)) {}
    virtual ~ObservableValue() = default;
    ObservableValue(const ObservableValue&) = delete;
    ObservableValue& operator=(const ObservableValue&) = delete;

    const T& value() const { return m_value; }

    // Stores value and notifies the listeners when it differs from the current one.
    void setValue(T value) {
        if (value == m_value) return;
        m_value = std::move(value);
        notify();
    }

    [[nodiscard]] Subscription subscribe(Listener listener) {
        const uint64_t id = ++m_listeners->lastId;
        m_listeners->entries.push_back({id, std::make_shared<Listener>(std::move(listener))});
        std::weak_ptr<Listeners> weak = m_listeners;
        return Subscription([weak, id] {
            if (auto listeners = weak.lock()) listeners->remove(id);
        });
    }

    std::size_t listenerCount() const { return m_listeners->entries.size(); }
    const QString& name() const { return m_name; }

protected:
    // Calls every listener with the current value (for subclasses that change
    // the value in place, or must notify regardless of equality).
    void notify() {
        const uint64_t generation = ++m_generation;
        const T current = m_value;  // a listener may change m_value meanwhile
        // The listeners as they are now; each is skipped if removed meanwhile.
        const std::vector<Entry> snapshot = m_listeners->entries;
        const std::shared_ptr<Listeners> keep = m_listeners;
        for (const Entry& entry : snapshot) {
            if (m_generation != generation) return;  // a newer value was announced meanwhile
            if (!keep->contains(entry.id)) continue;
            try {
                (*entry.listener)(current);
            } catch (...) {
                observable_detail::reportListenerFailure(std::current_exception(), m_name);
            }
        }
    }

private:
    struct Entry {
        uint64_t id;
        std::shared_ptr<Listener> listener;
    };
    struct Listeners {
        std::vector<Entry> entries;
        uint64_t lastId = 0;
        void remove(uint64_t id) {
            std::erase_if(entries, [id](const Entry& e) { return e.id == id; });
        }
        bool contains(uint64_t id) const {
            for (const Entry& e : entries)
                if (e.id == id) return true;
            return false;
        }
    };

    T m_value;
    uint64_t m_generation = 0;
    std::shared_ptr<Listeners> m_listeners;
    QString m_name;
};
