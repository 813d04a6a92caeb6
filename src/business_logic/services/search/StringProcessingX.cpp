/*
 * Keeps the ASCII digits of a text, and compares a form text with an optional one; digits of other
 * scripts are dropped.
 */
#include "business_logic/services/search/StringProcessingX.h"

QString StringProcessingX::removeNonNumericCharacters(const QString& text) {
    QString digits;
    digits.reserve(text.size());
    for (const QChar c : text)
        if (c >= u'0' && c <= u'9') digits.append(c);
    return digits;
}

bool areEqualOrBothEmptyOrNull(const QString& a, const std::optional<QString>& b) {
    if (!b) return a.isEmpty();
    return a == *b;
}
