#pragma once

// Combining field hashes for the records whose equality is by value.

#include <QHash>
#include <QString>

#include <cstddef>
#include <functional>
#include <optional>

inline void hashMix(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

inline std::size_t hashOf(const QString& value) { return qHash(value); }

template <class T>
std::size_t hashOf(const T& value) {
    return std::hash<T>{}(value);
}

template <class T>
std::size_t hashOf(const std::optional<T>& value) {
    return value ? hashOf(*value) ^ 0x51ed27 : 0x7a3f;
}
