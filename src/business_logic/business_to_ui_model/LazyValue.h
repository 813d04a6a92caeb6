#pragma once

// A value computed at its first read and kept: the search keys of the display
// models. Safe to read from several threads: the computation runs once, and a
// read of a value already computed is one atomic load (no lock, no system
// call). A thread that finds the value being computed by another waits for it.
// A copy starts empty, so that a model copied with changes never keeps a
// stale key. A computation that throws leaves the value empty.

#include <atomic>
#include <utility>

template <class T>
class LazyValue {
public:
    LazyValue() = default;
    LazyValue(const LazyValue&) {}
    LazyValue& operator=(const LazyValue&) { return *this; }

    template <class Compute>
    const T& get(Compute&& compute) const {
        if (m_state.load(std::memory_order_acquire) == kReady) return m_value;
        return computeOnce(std::forward<Compute>(compute));
    }

private:
    enum : int { kEmpty, kComputing, kComputingWithWaiters, kReady };

    template <class Compute>
    const T& computeOnce(Compute&& compute) const {
        for (;;) {
            int state = kEmpty;
            if (m_state.compare_exchange_strong(state, kComputing, std::memory_order_acquire)) {
                try {
                    m_value = std::forward<Compute>(compute)();
                } catch (...) {
                    if (m_state.exchange(kEmpty, std::memory_order_release) == kComputingWithWaiters)
                        m_state.notify_all();
                    throw;
                }
                if (m_state.exchange(kReady, std::memory_order_release) == kComputingWithWaiters)
                    m_state.notify_all();
                return m_value;
            }
            if (state == kReady) {
                std::atomic_thread_fence(std::memory_order_acquire);
                return m_value;
            }
            // Another thread computes: say that someone waits, then wait for a change.
            if (state == kComputing &&
                !m_state.compare_exchange_strong(state, kComputingWithWaiters, std::memory_order_relaxed))
                continue;
            m_state.wait(kComputingWithWaiters, std::memory_order_acquire);
        }
    }

    mutable std::atomic<int> m_state{kEmpty};
    mutable T m_value{};
};
