/*
 * Reduces each version to one number and compares the numbers. Every comparison goes through
 * versionExtendedNumber, which reads the parts with decimalPart, so a malformed text raises
 * instead of comparing as lower.
 */
#include "business_logic/services/version_compare/VersionCompare.h"

#include <QStringList>

#include <array>
#include <limits>

namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

int64_t decimalPart(const QString& part) {
    if (part.isEmpty()) throw VersionFormatException();
    int64_t value = 0;
    for (const QChar c : part) {
        if (c < u'0' || c > u'9') throw VersionFormatException();
        const int digit = c.unicode() - u'0';
        // Tested before multiplying, because signed overflow is undefined: value * 10 + digit fits
        // exactly when this test lets it pass.
        if (value > (kMax - digit) / 10) throw VersionFormatException();
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace

int64_t versionExtendedNumber(const QString& version) {
    const QStringList parts = version.split(u'.');
    // "7.5.2" gives 700000 + 5000 + 2 = 705002. A missing part adds nothing, so "7.5" equals
    // "7.5.0".
    constexpr std::array<int64_t, 3> weights{100000, 1000, 1};
    int64_t number = 0;
    for (qsizetype i = 0; i < parts.size() && i < 3; ++i) {
        const int64_t value = decimalPart(parts[i]);
        const int64_t weight = weights[static_cast<std::size_t>(i)];
        if (value > kMax / weight) throw VersionFormatException();
        const int64_t term = value * weight;
        if (number > kMax - term) throw VersionFormatException();
        number += term;
    }
    return number;
}

bool isVersionLowerThan(const QString& a, const QString& b) { return versionExtendedNumber(a) < versionExtendedNumber(b); }

bool isVersionGreaterOrEqual(const QString& a, const QString& b) {
    return versionExtendedNumber(a) >= versionExtendedNumber(b);
}

bool isVersionLowerOrEqual(const QString& a, const QString& b) {
    return versionExtendedNumber(a) <= versionExtendedNumber(b);
}

// Both bounds are included. A version below min ends the test before max is read.
bool isVersionBetweenVersions(const QString& min, const QString& max, const QString& version) {
    const int64_t number = versionExtendedNumber(version);
    return number >= versionExtendedNumber(min) && number <= versionExtendedNumber(max);
}
