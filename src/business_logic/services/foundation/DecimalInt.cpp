/*
 * Turns a signed decimal text into an int64 in one pass, giving nullopt at the first character or
 * digit that does not fit.
 */
#include "business_logic/services/foundation/DecimalInt.h"

#include <limits>

std::optional<int64_t> parseDecimalInt64(QStringView text) {
    qsizetype i = 0;
    bool negative = false;
    if (!text.isEmpty() && (text[0] == QLatin1Char('+') || text[0] == QLatin1Char('-'))) {
        negative = text[0] == QLatin1Char('-');
        i = 1;
    }
    if (i >= text.size()) return std::nullopt;
    // Accumulate as a negative number so that INT64_MIN is reachable.
    int64_t value = 0;
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') return std::nullopt;
        const int digit = c - u'0';
        // Tested before multiplying, since signed overflow is undefined: at -922337203685477580 a
        // digit 8 passes and reaches kMin, a 9 is refused.
        if (value < (kMin + digit) / 10) return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative) return value;
    if (value == kMin) return std::nullopt;
    return -value;
}
