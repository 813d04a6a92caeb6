#pragma once

// A value computed at its first read and kept: the search keys of the display
// models. Safe to read from several threads (the computation runs once). A copy
// starts empty, so that a model copied with changes never keeps a stale key.

#include <mutex>
#include <utility>

template <class T>
class LazyValue {
public:
    LazyValue() = default;
    LazyValue(const LazyValue&) {}
    LazyValue& operator=(const LazyValue&) { return *this; }

    template <class Compute>
    const T& get(Compute&& compute) const {
        std::call_once(m_once, [&] { m_value = std::forward<Compute>(compute)(); });
        return m_value;
    }

private:
    mutable std::once_flag m_once;
    mutable T m_value{};
};
