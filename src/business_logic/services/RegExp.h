#pragma once

// Regular expressions of the validators and forms. Each is built once, on
// first use; all are case-sensitive and single-line, and their character
// classes ("\d", ranges) are ASCII-only.

#include <QRegularExpression>
#include <QString>

// E-mail address fields.
const QRegularExpression& emailRegExp();
// Credit card number: 12 to 19 digits.
const QRegularExpression& cardNumberRegExp();
// Card expiry date "MM/YY".
const QRegularExpression& expiryDateRegExp();
// Characters accepted while the expiry date is typed.
const QRegularExpression& expiryDatePattern();
// Card security code: 3 to 5 digits.
const QRegularExpression& cvvRegExp();
// BIC, with an optional space after the bank code and before the branch code.
const QRegularExpression& bicRegExp();
// IBAN character set once white space is removed.
const QRegularExpression& ibanCharacterSetRegExp();

// The special characters a password may hold besides ASCII letters and digits,
// in their fixed order (130 of them).
QString passwordSpecialCharacters();
// Finds one character a password may not hold.
const QRegularExpression& unallowedCharactersRegExp();
// A lower-case letter, an upper-case letter, a digit, a special character and
// at least 12 characters (matched from the start; no end anchor).
const QRegularExpression& strongPasswordRegExp();
