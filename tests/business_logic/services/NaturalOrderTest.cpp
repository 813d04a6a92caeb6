/*
 * Checks a text comparison that reads runs of digits as numbers, so "item2" sorts before "item10".
 * Each pair is tested in both directions and against itself.
 */
#include "business_logic/services/NaturalOrder.h"

#include <QString>

#include <gtest/gtest.h>

namespace {

struct NaturalOrderCase {
    const char* smaller;
    const char* larger;
};

class NaturalOrderTable : public testing::TestWithParam<NaturalOrderCase> {};

TEST_P(NaturalOrderTable, OrdersBothWays) {
    const QString a = QString::fromUtf8(GetParam().smaller);
    const QString b = QString::fromUtf8(GetParam().larger);
    EXPECT_LT(compareNatural(a, b), 0);
    EXPECT_GT(compareNatural(b, a), 0);
    EXPECT_EQ(compareNatural(a, a), 0);
}

// Digit runs compare by value, so "a1~" precedes "a12" although '~' is above '2'. On equal values
// fewer leading zeros come first, and this outranks the text that follows: "a5x" precedes "a05a".
// The long runs exceed 64-bit integers, so converting them to a number would overflow.
INSTANTIATE_TEST_SUITE_P(
    Table, NaturalOrderTable,
    testing::Values(NaturalOrderCase{"item2", "item10"}, NaturalOrderCase{"item1", "item01"},
                    NaturalOrderCase{"item01", "item2"}, NaturalOrderCase{"9", "a"}, NaturalOrderCase{"a", "a1"},
                    NaturalOrderCase{"a1b", "a12"}, NaturalOrderCase{"a1~", "a12"}, NaturalOrderCase{"ab2", "abc"},
                    NaturalOrderCase{"B10", "b2"},  // no case change here: "B" < "b"
                    NaturalOrderCase{"x99999999999999999999998", "x99999999999999999999999"},
                    NaturalOrderCase{"x99999999999999999999999", "x100000000000000000000000"},
                    NaturalOrderCase{"a5x", "a05a"}, NaturalOrderCase{"z", "é"}));

}  // namespace
