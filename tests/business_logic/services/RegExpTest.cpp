/*
 * Pins down the regular expressions used for passwords, payment fields and e-mail addresses
 * through tables of accepted and rejected texts. The password part ties three things together: the
 * list of special characters, the expression that finds characters outside the allowed set, and
 * the one that requires a strong mix. A change to the set has to keep all three in step.
 */
#include "business_logic/services/RegExp.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QString>

namespace {

// match() searches anywhere in the text, so refusing a field that is too long, such as a six-digit
// cvv, depends on the anchors in the pattern itself.
bool matchesWhole(const QRegularExpression& re, const QString& text) { return re.match(text).hasMatch(); }

}  // namespace

TEST(RegExpTest, PasswordPatternsHaveTheirExactLengthsAndCharacterSet) {
    // Sizes are in UTF-16 code units of the pattern text, so adding, dropping or escaping one
    // character shows up here even if no sample text covers it.
    EXPECT_EQ(unallowedCharactersRegExp().pattern().size(), 145);
    EXPECT_EQ(strongPasswordRegExp().pattern().size(), 185);
    EXPECT_TRUE(unallowedCharactersRegExp().isValid());
    EXPECT_TRUE(strongPasswordRegExp().isValid());

    const QString specials = passwordSpecialCharacters();
    // An ASSERT, because front() and back() below need a non-empty string.
    ASSERT_EQ(specials.size(), 130);
    EXPECT_EQ(specials.front(), u' ');
    EXPECT_EQ(specials.back(), QChar(0x010C));  // Č
    // Every special character is allowed, one at a time, including the three escaped ones.
    for (QChar c : specials) {
        // The expression looks for forbidden characters, so no match means the character is
        // allowed.
        EXPECT_FALSE(unallowedCharactersRegExp().match(QString(c)).hasMatch()) << int(c.unicode());
    }
    // Inside a character class these three have a meaning of their own: a range, an escape and the
    // end of the class. Unescaped, they would change the set instead of joining it.
    EXPECT_TRUE(specials.contains(u'-') && specials.contains(u'\\') && specials.contains(u']'));
    // Given by code point because they are easily confused with look-alikes, such as the micro
    // sign U+00B5 with the Greek mu.
    EXPECT_TRUE(specials.contains(QChar(0x2014)) && specials.contains(QChar(0x2022)) &&
                specials.contains(QChar(0x2026)) && specials.contains(QChar(0x00B5)));
}

TEST(RegExpTest, UnallowedCharactersAreFound) {
    struct Case {
        QString text;
        bool found;
    };
    // One forbidden character anywhere is enough for a match, as with the tab inside "tab\there".
    // The first two rows hold allowed characters only.
    const Case cases[] = {
        {"Azerty123 @&(§!)-#°_\\$*€%£=+:/;.,?\"~•{¡}—≠÷…∞[]|µ^¨≤≥¿¥‰±", false},
        {"àâªæáäãåāéèêëęėēÿûùüúūîïìíįīôœºöòóõøōçćčñńÀÂÆÁÄÃÅĀÉÈÊËĘĖĒŸÛÙÜÚŪÎÏÌÍĮĪÔŒÖÒÓÕØŌÑŃÇĆČ", false},
        {"tab\there", true},
        {"line\nbreak", true},
        {"ß", true},
        {"<", true},
        {"'", true},
        {"`", true},
        {"μ", true},  // Greek mu, not the micro sign
        {"😀", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(unallowedCharactersRegExp().match(c.text).hasMatch(), c.found) << c.text.toStdString();
    }
}

TEST(RegExpTest, StrongPasswordNeedsFourKindsAndTwelveCharacters) {
    struct Case {
        QString password;
        bool strong;
    };
    // Most rejected rows are 12 characters long and lack just one kind, so each shows a single
    // rule. "Abcdefgh123ß" fails because ß does not count as special, which leaves it without that
    // kind.
    const Case cases[] = {
        {"Abcdefgh12!", false},   // 11 characters with all four kinds
        {"Abcdefgh123!", true},   // 12 characters
        {"abcdefgh123!", false},  // no upper case
        {"ABCDEFGH123!", false},  // no lower case
        {"Abcdefghijk!", false},  // no digit
        {"Abcdefgh1234", false},  // no special character
        {"Abcdefgh123é", true},   // accented letters count as special characters
        {"Abcdefgh123ß", false},  // ß is not in the set at all
        {"Abcdefgh123€", true},
        {"Abcdefgh123]", true},
        {"Abcdefgh123-", true},
        {"Abc1!\nabcdefghijk", false},  // "." stops at the line break
        {"Abcdefgh123!<>", true},       // no end anchor: other characters are checked elsewhere
    };
    for (const Case& c : cases) {
        EXPECT_EQ(strongPasswordRegExp().match(c.password).hasMatch(), c.strong) << c.password.toStdString();
    }
}

TEST(RegExpTest, PaymentAndContactFields) {
    struct Case {
        // A pointer to the accessor, so one table can cover several expressions; name tells them
        // apart in a failure message.
        const QRegularExpression& (*re)();
        const char* name;
        QString text;
        bool matches;
    };
    // Lengths are tested on both sides of each limit: 3 to 5 digits for cvv, 12 to 19 for card,
    // and 8 or 11 characters for bic, where 10 is refused. Spaces are accepted in a bic but not in
    // a card number or an iban, so those two need them removed beforehand. An e-mail domain needs
    // a dot, and its labels may not begin or end with a hyphen. expiryDatePattern accepts a lone
    // "/" or digit, unlike expiryDateRegExp, which wants the full MM/YY.
    const Case cases[] = {
        {cvvRegExp, "cvv", "123", true},
        {cvvRegExp, "cvv", "1234", true},
        {cvvRegExp, "cvv", "12345", true},
        {cvvRegExp, "cvv", "12", false},
        {cvvRegExp, "cvv", "123456", false},
        {cvvRegExp, "cvv", "12a", false},
        {cvvRegExp, "cvv", "١٢٣", false},  // digits of other scripts are not \d
        {expiryDateRegExp, "expiry", "01/25", true},
        {expiryDateRegExp, "expiry", "09/30", true},
        {expiryDateRegExp, "expiry", "12/99", true},
        {expiryDateRegExp, "expiry", "00/25", false},
        {expiryDateRegExp, "expiry", "13/25", false},
        {expiryDateRegExp, "expiry", "1/25", false},
        {expiryDateRegExp, "expiry", "01/2025", false},
        {expiryDateRegExp, "expiry", "01-25", false},
        {cardNumberRegExp, "card", "123456789012", true},
        {cardNumberRegExp, "card", "1234567890123456789", true},
        {cardNumberRegExp, "card", "12345678901", false},
        {cardNumberRegExp, "card", "12345678901234567890", false},
        {cardNumberRegExp, "card", "1234 5678 9012", false},
        {bicRegExp, "bic", "BNPAFRPP", true},
        {bicRegExp, "bic", "BNPAFRPPXXX", true},
        {bicRegExp, "bic", "BNPA FRPP XXX", true},
        {bicRegExp, "bic", "bnpafrpp", true},
        {bicRegExp, "bic", "BNPAFRP", false},
        {bicRegExp, "bic", "BNPAFRPPXX", false},
        {bicRegExp, "bic", "BNP1FRPP", false},
        {ibanCharacterSetRegExp, "iban", "FR7630006000011234567890189", true},
        {ibanCharacterSetRegExp, "iban", "fr7630006000011234567890189", false},
        {ibanCharacterSetRegExp, "iban", "FR76", false},
        {ibanCharacterSetRegExp, "iban", "FR76 3000", false},
        {emailRegExp, "email", "first.last+tag@example.co.uk", true},
        {emailRegExp, "email", "a!#$%&'*+/=?^_`{|}~-b@x-1.io", true},
        {emailRegExp, "email", "user@localhost", false},
        {emailRegExp, "email", "user@-example.com", false},
        {emailRegExp, "email", "user@example-.com", false},
        {emailRegExp, "email", "first..last@example.com", false},
        {emailRegExp, "email", "user@exam ple.com", false},
        {emailRegExp, "email", "usér@example.com", false},
        {expiryDatePattern, "expiry typing", "/", true},
        {expiryDatePattern, "expiry typing", "7", true},
        {expiryDatePattern, "expiry typing", "a", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(matchesWhole(c.re(), c.text), c.matches) << c.name << ": " << c.text.toStdString();
    }
}
