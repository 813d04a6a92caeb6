/*
 * Checks IBANs and form texts, and compares e-mail addresses and lists. checkIban tests the
 * characters, then the country and its length, then the control key, each step relying on the ones
 * before. The form validators are closures built once for each language and handed out by
 * reference. Like the table of IBAN lengths, they are local statics made at first use and not
 * changed afterwards.
 */
#include "business_logic/services/validators/Validators.h"

#include "business_logic/services/RegExp.h"

#include <QHash>

#include <algorithm>

namespace {

// Total IBAN length, country code and key included, by two-letter country code.
const QHash<QString, int>& ibanLengthsByCountry() {
    static const QHash<QString, int> lengths = [] {
        const std::pair<int, const char*> rows[] = {
            {15, "NO"},
            {16, "BE"},
            {18, "DK FI FO GL NL"},
            {19, "MK SI"},
            {20, "AT BA EE KZ LT LU"},
            {21, "CR CH HR LI LV"},
            {22, "BG BH DE GB GE IE ME RS"},
            {23, "AE GI IL"},
            {24, "AD CZ ES MD PK RO SA SE SK VG TN"},
            {25, "PT"},
            {26, "IS TR"},
            {27, "FR GR IT MC MR SM"},
            {28, "AL AZ CY DO GT HU LB PL"},
            {29, "BR PS"},
            {30, "KW MU"},
            {31, "MT"},
        };
        QHash<QString, int> table;
        // The codes of a row are parted by exactly one space. A code listed in two rows would take
        // the length of the later one.
        for (const auto& [length, codes] : rows)
            for (const QString& code : QString::fromLatin1(codes).split(u' ')) table.insert(code, length);
        return table;
    }();
    return lengths;
}

// ISO 7064 MOD 97-10 reduction of a digit string: while it has three digits or
// more, or is above 97, its first ten digits (all when fewer) are replaced by
// their remainder modulo 97 written without leading zeros.
int ibanMod97(QString digits) {
    // Each pass either shortens the text or brings 98 or 99 down to 1 or 2, so the loop ends. The
    // size is tested first, which keeps toInt to two digits at most.
    while (digits.size() >= 3 || digits.toInt() > 97) {
        const qsizetype head = std::min<qsizetype>(10, digits.size());
        // The rest keeps its place after the remainder, so the value modulo 97 does not change:
        // "1234567890123" becomes "2123", then "86".
        const qint64 remainder = digits.left(head).toLongLong() % 97;
        digits = QString::number(remainder) + digits.mid(head);
    }
    // The loop lets 97 itself through; this last step makes it 0.
    return digits.toInt() % 97;
}

const QString& validatorRequiredText(AppLanguage language) {
    static const QString english = QStringLiteral("This field is required");
    static const QString french = QStringLiteral("Ce champ est requis");
    return language == AppLanguage::french ? french : english;
}

// The address without its sub-address: "a+b@c" gives "a@c".
QString emailWithoutSubAddress(const QString& email) {
    const qsizetype at = email.indexOf(u'@');
    // Without "@" there is no local part to shorten, so "a+b" stays whole.
    if (at < 0) return email;
    // Looks before the first "@" only, so a "+" in the domain is kept. The first "+" cuts:
    // "a+b+c@d" gives "a@d".
    const qsizetype plus = email.left(at).indexOf(u'+');
    if (plus < 0) return email;
    return email.left(plus) + email.mid(at);
}

}  // namespace

QString toString(IbanError error) {
    switch (error) {
        case IbanError::tooShort: return QStringLiteral("IbanError.tooShort");
        case IbanError::unsupportedCountryCode: return QStringLiteral("IbanError.unsupportedCountryCode");
        case IbanError::invalidCountryCodeLength: return QStringLiteral("IbanError.invalidCountryCodeLength");
        case IbanError::invalidControlKey: return QStringLiteral("IbanError.invalidControlKey");
        case IbanError::invalidCharacters: return QStringLiteral("IbanError.invalidCharacters");
    }
    // Reached only by a value outside the enum; the switch has no default, so compilers can warn
    // when a new error lacks its case.
    return {};
}

// Any language other than French gets the English text.
QString ibanErrorText(IbanError error, AppLanguage language) {
    const bool fr = language == AppLanguage::french;
    switch (error) {
        case IbanError::tooShort: return fr ? QStringLiteral("IBAN trop court") : QStringLiteral("IBAN too short");
        case IbanError::unsupportedCountryCode:
            return fr ? QStringLiteral("Ce code pays n'est pas reconnu")
                      : QStringLiteral("This country code is not supported");
        case IbanError::invalidCountryCodeLength:
            return fr ? QStringLiteral("Mauvaise longueur pour ce code pays")
                      : QStringLiteral("Not the right length for this country code");
        case IbanError::invalidControlKey:
            return fr ? QStringLiteral("IBAN incorrect (clé de contrôle)")
                      : QStringLiteral("Invalid IBAN (control key)");
        case IbanError::invalidCharacters:
            return fr ? QStringLiteral("Caractères incorrects") : QStringLiteral("Invalid characters");
    }
    return {};
}

std::optional<IbanError> checkIban(const QString& iban) {
    QString compact;
    compact.reserve(iban.size());
    for (const QChar c : iban)
        if (!c.isSpace()) compact.append(c);
    // Comes first because the steps below count on capital letters and digits alone, with the
    // country code in the first two places.
    if (!ibanCharacterSetRegExp().match(compact).hasMatch()) return IbanError::invalidCharacters;

    // Both calls return the same static table, which is what makes the two iterators comparable.
    const auto length = ibanLengthsByCountry().constFind(compact.left(2));
    if (length == ibanLengthsByCountry().constEnd()) return IbanError::unsupportedCountryCode;
    if (compact.size() != *length) return IbanError::invalidCountryCodeLength;

    // Country code and key moved to the end, letters as their base-36 values.
    const QString rearranged = compact.mid(4) + compact.left(4);
    QString digits;
    // A letter becomes two digits, so twice the length is always enough.
    digits.reserve(rearranged.size() * 2);
    for (const QChar c : rearranged) {
        // A is 10 and Z is 35: a leading "BE68" ends up as "111468" at the end of the digits.
        if (c >= u'A' && c <= u'Z') digits += QString::number(c.unicode() - u'A' + 10);
        else digits += c;
    }
    // A correct key leaves the remainder 1.
    if (ibanMod97(digits) != 1) return IbanError::invalidControlKey;
    return std::nullopt;
}

// The returned reference stays valid until the program's statics are destroyed, so callers need
// not copy the validator.
const FormFieldValidator& useEmailValidator(AppLanguage language) {
    static const auto make = [](AppLanguage lang) -> FormFieldValidator {
        // The language is captured by value because the closure outlives the call that makes it.
        return [lang](const std::optional<QString>& text) -> std::optional<QString> {
            // Tested before the pattern, so that an empty field is told it is required rather than
            // invalid.
            if (!text || text->isEmpty()) return validatorRequiredText(lang);
            if (!emailRegExp().match(*text).hasMatch())
                return lang == AppLanguage::french ? QStringLiteral("Email incorrect") : QStringLiteral("Invalid email");
            return std::nullopt;
        };
    };
    static const FormFieldValidator english = make(AppLanguage::english);
    static const FormFieldValidator french = make(AppLanguage::french);
    return language == AppLanguage::french ? french : english;
}

// Built like useEmailValidator, without the pattern test.
const FormFieldValidator& useRequiredStringValidator(AppLanguage language) {
    static const auto make = [](AppLanguage lang) -> FormFieldValidator {
        return [lang](const std::optional<QString>& text) -> std::optional<QString> {
            if (!text || text->isEmpty()) return validatorRequiredText(lang);
            return std::nullopt;
        };
    };
    static const FormFieldValidator english = make(AppLanguage::english);
    static const FormFieldValidator french = make(AppLanguage::french);
    return language == AppLanguage::french ? french : english;
}

// Both sides are reduced in the same way, so "A+shop@c " and "a+bank@c" match, each becoming
// "a@c".
bool isEmailEquivalentTo(const QString& a, const QString& b) {
    const QString left = a.trimmed().toLower();
    const QString right = b.trimmed().toLower();
    if (left == right) return true;
    return emailWithoutSubAddress(left) == emailWithoutSubAddress(right);
}

// Order and letter case count: the same addresses in another order make a different list.
bool sameLists(const QStringList& a, const QStringList& b) { return a == b; }
