#pragma once

// Strength ratings of an account's password. The order of the values is part
// of the interface: the browser-extension bridge maps AggStrength by position.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>

enum class EntropicStrength { weak, medium, strong, unknown };
enum class AggStrength { red, orange, green, unknown };

// "EntropicStrength.weak", "AggStrength.green", ...
QString toString(EntropicStrength value);
QString toString(AggStrength value);

// The rating shown beside an account: its colour, the number of other accounts
// that reuse the same password, and the password's own strength.
struct DetailedStrength {
    AggStrength aggStrength = AggStrength::unknown;
    std::int64_t duplicateCount = 0; // never negative
    EntropicStrength entropicStrength = EntropicStrength::unknown;

    // The rating of an account that could not be rated (or may not be edited).
    static DetailedStrength failure() { return {}; }

    bool operator==(const DetailedStrength&) const = default;
    std::size_t hash() const;
    QString toString() const;
};

template <>
struct std::hash<DetailedStrength> {
    std::size_t operator()(const DetailedStrength& value) const { return value.hash(); }
};
