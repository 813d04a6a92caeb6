#pragma once

// Natural order of texts, as folder trees and name lists show them: texts are
// compared from the left by UTF-16 code unit, except that where both have a
// decimal digit the runs of digits are compared as whole numbers (any length,
// no conversion): a longer run of significant digits is the larger number,
// equal values with more leading zeros come after, and a digit that continues a
// number sorts after a non-digit at the same place. A text that is a prefix of
// the other comes first. So "item2" < "item10", "item1" < "item01", digits
// before letters. No case change: callers lower-case first when they ignore case.

#include <QStringView>

// Negative, zero or positive.
int compareNatural(QStringView a, QStringView b);
