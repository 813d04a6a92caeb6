#pragma once

// Checks and comparisons of what the user types in the item forms: the IBAN
// check, the e-mail and required-text validators, the tolerant comparison of two
// e-mail addresses and the comparison of two address lists.

#include "business_logic/services/AppLanguage.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The results of checkIban other than success, in this order.
enum class IbanError { tooShort, unsupportedCountryCode, invalidCountryCodeLength, invalidControlKey, invalidCharacters };

// "IbanError.tooShort", ...
QString toString(IbanError error);
// The text the IBAN form shows for the error.
QString ibanErrorText(IbanError error, AppLanguage language);

// After every white-space character is removed: invalidCharacters unless two
// capital letters, two digits and one or more capital letters or digits (lower
// case is refused, not converted); unsupportedCountryCode for a country code
// outside the table; invalidCountryCodeLength for a length other than the
// country's; invalidControlKey when the ISO 7064 MOD 97-10 key is wrong.
// Nothing when the IBAN is valid. (tooShort is never returned.)
std::optional<IbanError> checkIban(const QString& iban);

// A form field's validator: the field's text (or nothing) gives the message to
// show, or nothing when the text is acceptable.
using FormFieldValidator = std::function<std::optional<QString>(const std::optional<QString>&)>;

// Absent or empty: "This field is required"; not an e-mail address (the text is
// not trimmed): "Invalid email". The same function for a given language.
const FormFieldValidator& useEmailValidator(AppLanguage language);
// Absent or empty: "This field is required"; anything else, blanks included, is valid.
const FormFieldValidator& useRequiredStringValidator(AppLanguage language);

// Equal once both are trimmed and lower-cased, or once the sub-address (a "+"
// and what follows it in the part before the first "@") is removed from both.
bool isEmailEquivalentTo(const QString& a, const QString& b);

// Same length and equal texts at every position.
bool sameLists(const QStringList& a, const QStringList& b);
