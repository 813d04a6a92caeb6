#pragma once

// Small text helpers of the item forms.

#include <QString>

#include <optional>

namespace StringProcessingX {

// The text with every character other than the digits 0 to 9 removed: a card
// number typed in groups gives its bare digits.
QString removeNonNumericCharacters(const QString& text);

}  // namespace StringProcessingX

// True when a equals b, or when b is absent and a is empty: a form field left
// empty has not changed an absent value.
bool areEqualOrBothEmptyOrNull(const QString& a, const std::optional<QString>& b);
