/*
 * Pins parseDecimalInt64 to texts that are entirely an optional sign and ASCII digits, with a
 * value that fits in int64_t. Anything else, including surrounding spaces and an empty text, gives
 * no value.
 */
#include "business_logic/services/foundation/DecimalInt.h"

#include <QString>

#include <gtest/gtest.h>

TEST(DecimalInt, OnlyWholeDecimalTextsWithinRange) {
    struct Case {
        const char* text;
        std::optional<int64_t> expected;
    };
    // The negative limit is one larger in magnitude than the positive one, so 9223372036854775808
    // is refused while the same digits after a minus sign are INT64_MIN.
    const Case cases[] = {
        {"0", 0},
        {"42", 42},
        {"-7", -7},
        {"+8", 8},
        {"007", 7},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"+", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"12x", std::nullopt},
        {"0x1F", std::nullopt},
        {"1.0", std::nullopt},
        {"1e3", std::nullopt},
        {"--1", std::nullopt},
        {"\xd9\xa3", std::nullopt},  // Arabic-Indic digit three
    };
    for (const auto& c : cases) EXPECT_EQ(parseDecimalInt64(QString::fromUtf8(c.text)), c.expected) << c.text;
}
