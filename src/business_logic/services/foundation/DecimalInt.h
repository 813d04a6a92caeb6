#pragma once

// Strict reading of decimal integer texts: an optional "+" or "-", then one or
// more ASCII digits, nothing else (no blanks, no hexadecimal, no trailing text),
// within the int64 range. Used wherever a text from outside is read as a number.

#include <QStringView>

#include <cstdint>
#include <optional>

std::optional<int64_t> parseDecimalInt64(QStringView text);
