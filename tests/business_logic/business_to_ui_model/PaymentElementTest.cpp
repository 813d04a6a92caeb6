/*
 * Table tests of how card numbers and IBANs are cut into groups of four for display. Each row
 * builds a model holding just an id and a number, then compares the formatted text; for cards the
 * hidden form is checked on the same object. The last group may be shorter than four, and no blank
 * follows it.
 */
#include "business_logic/business_to_ui_model/CreditCardState.h"
#include "business_logic/business_to_ui_model/IbanState.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

CreditCardState card(const QString& number) {
    return CreditCardState({.id = QStringLiteral("7"), .cardNumber = number});
}

struct CardCase {
    const char* number;
    const char* formatted;
    const char* hidden;
};

// The case as ctest and failure messages name it.
void PrintTo(const CardCase& c, std::ostream* os) { *os << '"' << c.number << '"'; }

class CardFormattingTest : public testing::TestWithParam<CardCase> {};

TEST_P(CardFormattingTest, GroupsOfFourAndHiddenGroups) {
    const CreditCardState c = card(QString::fromUtf8(GetParam().number));
    EXPECT_EQ(c.formattedCardNumber(), QString::fromUtf8(GetParam().formatted));
    EXPECT_EQ(c.formattedHiddenCardNumber(), QString::fromUtf8(GetParam().hidden));
}

// Hiding replaces each group but the last: 12345 splits into 1234 and 5 and gives **** 5. A number
// of four digits or fewer is its own last group, so it stays fully visible.
INSTANTIATE_TEST_SUITE_P(
    Table, CardFormattingTest,
    testing::Values(CardCase{"", "", ""},
                    CardCase{"123", "123", "123"},
                    CardCase{"1234", "1234", "1234"},
                    CardCase{"12345", "1234 5", "**** 5"},
                    CardCase{"123456789012", "1234 5678 9012", "**** **** 9012"},
                    CardCase{"4970101234567890", "4970 1012 3456 7890", "**** **** **** 7890"},
                    CardCase{"12345678901234567", "1234 5678 9012 3456 7", "**** **** **** **** 7"}));

struct IbanFormattingCase {
    const char* stored;
    const char* pretty;
};

void PrintTo(const IbanFormattingCase& c, std::ostream* os) { *os << '"' << c.stored << '"'; }

class IbanFormattingTest : public testing::TestWithParam<IbanFormattingCase> {};

TEST_P(IbanFormattingTest, GroupsCharactersAsStored) {
    const IbanState iban({.id = QStringLiteral("8"), .ibanNumber = QString::fromUtf8(GetParam().stored)});
    EXPECT_EQ(iban.prettyIbanNumber(), QString::fromUtf8(GetParam().pretty));
}

// With blanks stored, FR76 3000 6000 is cut into "FR76", " 300", "0 60" and "00"; joining these
// with blanks gives the double blank after FR76.
INSTANTIATE_TEST_SUITE_P(
    Table, IbanFormattingTest,
    testing::Values(IbanFormattingCase{"", ""},
                    IbanFormattingCase{"FR76", "FR76"},
                    IbanFormattingCase{"FR7630006000011234567890189", "FR76 3000 6000 0112 3456 7890 189"},
                    // Blanks are characters like the others: no clean-up.
                    IbanFormattingCase{"FR76 3000 6000", "FR76  300 0 60 00"},
                    // A character outside the BMP counts as one and is never split.
                    IbanFormattingCase{"ABC😀DEF", "ABC😀 DEF"}));

}  // namespace
