/*
 * Hashes a record by folding its field hashes into one seed: combine picks an `of` overload for
 * each field and mix stirs the result in, so the order of fields counts.
 */
#pragma once

// Combines the hashes of a record's fields, in declaration order.

#include <QHash>
#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace recordhash {

inline void mix(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

template <class T>
std::size_t of(const T& value) {
    return std::hash<T>{}(value);
}
inline std::size_t of(const QString& value) { return qHash(value); }
template <class T>
std::size_t of(const std::optional<T>& value) {
    // A present value whose own hash is 0 gives 0x51ed27, so it stays apart from an empty
    // optional.
    return value ? of(*value) ^ 0x51ed27U : 0U;
}
template <class T>
std::size_t of(const std::vector<T>& list) {
    std::size_t seed = list.size();
    for (const auto& v : list) mix(seed, of(v));
    return seed;
}

template <class... Fields>
std::size_t combine(const Fields&... fields) {
    std::size_t seed = 0;
    (mix(seed, of(fields)), ...);
    return seed;
}

}  // namespace recordhash
