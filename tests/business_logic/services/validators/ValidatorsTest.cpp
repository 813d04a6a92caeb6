/*
 * Checks the validators of IBANs, e-mail addresses and required text, and two comparison helpers,
 * by what they return. The larger groups are tables: a case struct holds the input and the
 * expected result, a parameterised test runs once per row, and the suite instantiation supplies
 * the rows. An absent optional has two meanings here: as an input it is a missing value, as an
 * expected result it means that the input was accepted. The tests share no state, so rows can be
 * added or reordered.
 */
#include "business_logic/services/validators/Validators.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

struct IbanCase {
    const char* iban;
    // No value means that the IBAN is valid. Otherwise it is the single error expected, so a text
    // with several faults also fixes which check reports first.
    std::optional<IbanError> result;
};

class ValidatorsIban : public testing::TestWithParam<IbanCase> {};

TEST_P(ValidatorsIban, ChecksCharactersCountryLengthAndKey) {
    // The texts must be read as UTF-8: one row surrounds its IBAN with U+00A0 and U+2003, which
    // take two and three bytes, and reading them as Latin-1 would turn those bytes into several
    // unrelated characters.
    EXPECT_EQ(checkIban(QString::fromUtf8(GetParam().iban)), GetParam().result);
}

// The GB rows show the length rule from both sides: the valid text has 22 characters once its
// blanks are gone, and the rows with 21 and 23 expect a length error, not a key error. "GB8" and
// the empty text count as a character error rather than a length error. A new row should have a
// single fault, or expect the error of the check that reports first.
INSTANTIATE_TEST_SUITE_P(
    Table, ValidatorsIban,
    testing::Values(
        // Valid, written in groups with blanks (any white space is removed).
        IbanCase{"GB82 WEST 1234 5698 7654 32", std::nullopt},
        IbanCase{"FR14 2004 1010 0505 0001 3M02 606", std::nullopt},
        IbanCase{"MT84 MALT 0110 0001 2345 MTLC AST0 01S", std::nullopt},
        IbanCase{"DE89370400440532013000", std::nullopt},
        IbanCase{"BE68\t5390\n0754 7034", std::nullopt},
        IbanCase{"NO93 8601 1117 947", std::nullopt},
        IbanCase{"\u00a0GB82WEST12345698765432\u2003", std::nullopt},
        // Lower case and other characters are refused, not converted.
        IbanCase{"gb82 west 1234 5698 7654 32", IbanError::invalidCharacters},
        IbanCase{"GB82-WEST-1234-5698-7654-32", IbanError::invalidCharacters},
        IbanCase{"GB8", IbanError::invalidCharacters},
        IbanCase{"", IbanError::invalidCharacters},
        IbanCase{"1B82WEST12345698765432", IbanError::invalidCharacters},
        // Country code outside the table, wrong length, wrong key.
        IbanCase{"XX82WEST12345698765432", IbanError::unsupportedCountryCode},
        IbanCase{"UA213223130000026007233566001", IbanError::unsupportedCountryCode},
        IbanCase{"GB82WEST1234569876543", IbanError::invalidCountryCodeLength},
        IbanCase{"GB82WEST123456987654321", IbanError::invalidCountryCodeLength},
        IbanCase{"GB82WEST12345698765433", IbanError::invalidControlKey},
        IbanCase{"FR14 2004 1010 0505 0001 3M02 607", IbanError::invalidControlKey},
        // Its reduction leaves a remainder of 0 followed by the single digit 1: valid.
        IbanCase{"PT51117715162046610990695", std::nullopt},
        // Its reduction leaves a remainder of 1 followed by one more digit: not valid.
        IbanCase{"PT06554472144046234972929", IbanError::invalidControlKey}));

TEST(ValidatorsIban, ErrorNamesAndTexts) {
    EXPECT_EQ(toString(IbanError::invalidControlKey), "IbanError.invalidControlKey");
    // No row of the table above expects tooShort, so its name is checked only here.
    EXPECT_EQ(toString(IbanError::tooShort), "IbanError.tooShort");
    EXPECT_EQ(ibanErrorText(IbanError::unsupportedCountryCode, AppLanguage::english),
              "This country code is not supported");
    EXPECT_EQ(ibanErrorText(IbanError::invalidControlKey, AppLanguage::french),
              QString::fromUtf8("IBAN incorrect (clé de contrôle)"));
    EXPECT_EQ(ibanErrorText(IbanError::invalidCharacters, AppLanguage::french), QString::fromUtf8("Caractères incorrects"));
}

struct EmailValidatorCase {
    // Absent and empty are separate inputs with a row for each, although both give the "required"
    // message.
    std::optional<const char*> text;
    std::optional<const char*> english;
    std::optional<const char*> french;
};

class ValidatorsEmail : public testing::TestWithParam<EmailValidatorCase> {};

// Keeps absent and empty apart: no value stays no value, while "" becomes a present, empty
// QString. Otherwise the first two rows of the table would test the same input.
std::optional<QString> validatorsTestText(std::optional<const char*> text) {
    return text ? std::optional<QString>(QString::fromUtf8(*text)) : std::nullopt;
}

TEST_P(ValidatorsEmail, GivesTheMessageInEachLanguage) {
    const auto input = validatorsTestText(GetParam().text);
    EXPECT_EQ(useEmailValidator(AppLanguage::english)(input), validatorsTestText(GetParam().english));
    EXPECT_EQ(useEmailValidator(AppLanguage::french)(input), validatorsTestText(GetParam().french));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ValidatorsEmail,
    testing::Values(EmailValidatorCase{std::nullopt, "This field is required", "Ce champ est requis"},
                    EmailValidatorCase{"", "This field is required", "Ce champ est requis"},
                    EmailValidatorCase{"alice@example.com", std::nullopt, std::nullopt},
                    EmailValidatorCase{"alice.o'neil+tag@mail.example.co.uk", std::nullopt, std::nullopt},
                    // Not trimmed: a trailing blank makes it invalid.
                    EmailValidatorCase{"alice@example.com ", "Invalid email", "Email incorrect"},
                    // A domain without a dot.
                    EmailValidatorCase{"alice@localhost", "Invalid email", "Email incorrect"},
                    EmailValidatorCase{"alice", "Invalid email", "Email incorrect"}));

TEST(ValidatorsRequired, OnlyEmptyOrAbsentIsRefused) {
    const auto& english = useRequiredStringValidator(AppLanguage::english);
    EXPECT_EQ(english(std::nullopt), QStringLiteral("This field is required"));
    // A default-built QString is null and is refused like a missing value. The three blanks below
    // pass, because they are content and nothing is trimmed.
    EXPECT_EQ(english(QString()), QStringLiteral("This field is required"));
    EXPECT_EQ(english(QStringLiteral("   ")), std::nullopt);
    EXPECT_EQ(useRequiredStringValidator(AppLanguage::french)(QString()), QStringLiteral("Ce champ est requis"));
}

TEST(ValidatorsHooks, TheSameFunctionServesWhileTheLanguageStays) {
    // Addresses are compared, not results: the hook has to return a reference to one lasting
    // function object per language. An object built anew for each call could give the same
    // messages and still break this test.
    EXPECT_EQ(&useEmailValidator(AppLanguage::english), &useEmailValidator(AppLanguage::english));
    EXPECT_NE(&useEmailValidator(AppLanguage::english), &useEmailValidator(AppLanguage::french));
    EXPECT_EQ(&useRequiredStringValidator(AppLanguage::french), &useRequiredStringValidator(AppLanguage::french));
}

struct EmailEquivalenceCase {
    const char* a;
    const char* b;
    bool equivalent;
};

class ValidatorsEmailEquivalence : public testing::TestWithParam<EmailEquivalenceCase> {};

TEST_P(ValidatorsEmailEquivalence, ComparesTolerantly) {
    const QString a = QString::fromUtf8(GetParam().a);
    const QString b = QString::fromUtf8(GetParam().b);
    EXPECT_EQ(isEmailEquivalentTo(a, b), GetParam().equivalent);
    EXPECT_EQ(isEmailEquivalentTo(b, a), GetParam().equivalent);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ValidatorsEmailEquivalence,
    testing::Values(EmailEquivalenceCase{"alice@example.com", "alice@example.com", true},
                    EmailEquivalenceCase{" Alice@Example.COM ", "alice+news@example.com", true},
                    EmailEquivalenceCase{"alice+a@example.com", "alice+b@example.com", true},
                    EmailEquivalenceCase{"alice@example.com", "alice@example.org", false},
                    EmailEquivalenceCase{"alice+x@example.com", "bob+x@example.com", false},
                    // Only a "+" before the "@" starts a sub-address.
                    EmailEquivalenceCase{"alice@ex+ample.com", "alice@ex.com", false},
                    EmailEquivalenceCase{"alice+x", "alice", false}));

TEST(ValidatorsSameLists, OrderAndLengthMatter) {
    EXPECT_TRUE(sameLists({}, {}));
    EXPECT_TRUE(sameLists({QStringLiteral("a"), QStringLiteral("b")}, {QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_FALSE(sameLists({QStringLiteral("a"), QStringLiteral("b")}, {QStringLiteral("b"), QStringLiteral("a")}));
    // Duplicates count: a comparison that stopped at the end of the shorter list, or looked only
    // at which values occur, would call these two equal.
    EXPECT_FALSE(sameLists({QStringLiteral("a")}, {QStringLiteral("a"), QStringLiteral("a")}));
}

}  // namespace
