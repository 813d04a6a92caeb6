/*
 * Checks two small text helpers: one strips all but digits from a text, the other compares an
 * optional text with another, treating absent and empty as equal.
 */
#include "business_logic/services/search/StringProcessingX.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

TEST(StringProcessingX, RemovesEverythingButDigits) {
    EXPECT_EQ(StringProcessingX::removeNonNumericCharacters(QStringLiteral("4970 1012-3456 7890")),
              "4970101234567890");
    // Full-width and Arabic digits are dropped too; only ASCII 0 to 9 stay.
    EXPECT_EQ(StringProcessingX::removeNonNumericCharacters(QString::fromUtf8("１２ab٣😀")), "");
    EXPECT_EQ(StringProcessingX::removeNonNumericCharacters(QString()), "");
}

TEST(StringProcessingX, AreEqualOrBothEmptyOrNull) {
    // Looser than the exact account search, where an absent note and an empty one differ.
    EXPECT_TRUE(areEqualOrBothEmptyOrNull(QString(), std::nullopt));
    EXPECT_FALSE(areEqualOrBothEmptyOrNull(QStringLiteral("note"), std::nullopt));
    EXPECT_TRUE(areEqualOrBothEmptyOrNull(QStringLiteral("note"), QStringLiteral("note")));
    EXPECT_FALSE(areEqualOrBothEmptyOrNull(QStringLiteral("note"), QStringLiteral("Note")));
    EXPECT_TRUE(areEqualOrBothEmptyOrNull(QString(), QString()));
    // A single blank is content, so it does not count as empty.
    EXPECT_FALSE(areEqualOrBothEmptyOrNull(QString(), QStringLiteral(" ")));
}

}  // namespace
