/*
 * Gives the strength ratings their text form and the detailed rating its hash, both computed from
 * the values alone with no shared state.
 */
#include "business_logic/services/password_strength/Strength.h"

QString toString(EntropicStrength value)
{
    switch (value) {
    case EntropicStrength::weak: return QStringLiteral("EntropicStrength.weak");
    case EntropicStrength::medium: return QStringLiteral("EntropicStrength.medium");
    case EntropicStrength::strong: return QStringLiteral("EntropicStrength.strong");
    case EntropicStrength::unknown: break;
    }
    // Reached by unknown and by a value outside the enumerators, so the result is never empty.
    return QStringLiteral("EntropicStrength.unknown");
}

QString toString(AggStrength value)
{
    switch (value) {
    case AggStrength::red: return QStringLiteral("AggStrength.red");
    case AggStrength::orange: return QStringLiteral("AggStrength.orange");
    case AggStrength::green: return QStringLiteral("AggStrength.green");
    case AggStrength::unknown: break;
    }
    return QStringLiteral("AggStrength.unknown");
}

// Mixes the same three fields that the defaulted operator== compares, so equal ratings hash alike;
// a field added to the struct can join here too.
std::size_t DetailedStrength::hash() const
{
    std::size_t seed = std::hash<int>{}(static_cast<int>(aggStrength));
    const auto mix = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    mix(std::hash<std::int64_t>{}(duplicateCount));
    mix(std::hash<int>{}(static_cast<int>(entropicStrength)));
    return seed;
}

QString DetailedStrength::toString() const
{
    // The "::" is needed because the member toString() hides the free functions. One duplicate of
    // a strong password gives "DetailedStrength(aggStrength: AggStrength.orange, duplicateCount:
    // 1, entropicStrength: EntropicStrength.strong)".
    return QStringLiteral("DetailedStrength(aggStrength: ") + ::toString(aggStrength) +
           QStringLiteral(", duplicateCount: ") + QString::number(duplicateCount) +
           QStringLiteral(", entropicStrength: ") + ::toString(entropicStrength) + u')';
}
