/*
 * Checks a master password and returns the messages to show, or nothing when it is accepted. An
 * absent or empty value gets the "required" text alone. Otherwise strict mode looks for missing
 * kinds of characters and for length, while the search for characters that are not allowed runs in
 * both modes. Messages are gathered in a fixed order and joined one per line, in French or else in
 * English.
 */
#include "business_logic/services/password_validator/PasswordValidator.h"

#include "business_logic/services/RegExp.h"

#include <QStringList>

#include <algorithm>

namespace {

// The texts below are initialised by position, so the order of these fields must match both lists.
struct ValidatorTexts {
    QString required;
    QString uppercase;
    QString lowercase;
    QString number;
    QString special;
    QString length;
    QString unauthorized;
};

const ValidatorTexts& textsFor(AppLanguage language)
{
    // Built once and kept until the program ends, so the returned reference stays valid for the
    // caller.
    static const ValidatorTexts english{
        QStringLiteral("This field is required"),
        QStringLiteral("You must add at least one uppercase"),
        QStringLiteral("You must add at least one lowercase"),
        QStringLiteral("You must add at least one number"),
        QStringLiteral("You must add at least one special character"),
        QStringLiteral("Your password must contain at least 12 characters"),
        QStringLiteral("Unauthorized character(s) in password:"),
    };
    static const ValidatorTexts french{
        QStringLiteral("Ce champ est requis"),
        QStringLiteral("Vous devez ajouter au moins une majuscule"),
        QStringLiteral("Vous devez ajouter au moins une minuscule"),
        QStringLiteral("Vous devez ajouter au moins un chiffre"),
        QStringLiteral("Vous devez ajouter au moins un caractère spécial"),
        QStringLiteral("Votre mot de passe doit contenir au moins 12 caractères"),
        QStringLiteral("Votre mot de passe contient un ou plusieurs caractère(s) non autorisé(s) :"),
    };
    return language == AppLanguage::french ? french : english;
}

// ASCII ranges on purpose of the tests below: an accented letter is neither upper nor lower case
// here and counts as special.
bool isAsciiUpper(QChar c) { return c >= u'A' && c <= u'Z'; }
bool isAsciiLower(QChar c) { return c >= u'a' && c <= u'z'; }
bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

bool isUnallowed(QChar c)
{
    // Every allowed character is a single code unit; a surrogate is never allowed
    // (and is not a text the pattern can be run on alone).
    if (c.isSurrogate()) return true;
    return unallowedCharactersRegExp().match(QString(c)).hasMatch();
}

} // namespace

std::optional<QString> masterPasswordValidator(const std::optional<QString>& value, AppLanguage language,
                                               bool strict)
{
    const ValidatorTexts& texts = textsFor(language);
    if (!value || value->isEmpty()) return texts.required;
    const QString& password = *value;

    QStringList messages;
    // The single tests run when the whole pattern fails, to say what is missing. If it does not
    // match "abc", the messages are uppercase, number, special and length, in that order.
    if (strict && !strongPasswordRegExp().match(password).hasMatch()) {
        // Takes a plain function pointer, so a lambda passed to it must capture nothing.
        const auto any = [&password](bool (*test)(QChar)) {
            return std::any_of(password.cbegin(), password.cend(), test);
        };
        if (!any(isAsciiUpper)) messages << texts.uppercase;
        if (!any(isAsciiLower)) messages << texts.lowercase;
        if (!any(isAsciiDigit)) messages << texts.number;
        if (!any([](QChar c) { return !isAsciiUpper(c) && !isAsciiLower(c) && !isAsciiDigit(c); }))
            messages << texts.special;
        // Counts UTF-16 code units: 11 adds the message, 12 does not.
        if (password.size() < 12) messages << texts.length;
    }

    QString found;
    for (const QChar c : password) {
        // Each refused character is listed once, in order of first appearance, however often it is
        // typed.
        if (isUnallowed(c) && !found.contains(c)) found.append(c);
    }
    if (!found.isEmpty()) {
        QStringList characters;
        for (const QChar c : found) characters << QString(c);
        messages << texts.unauthorized + u' ' + characters.join(u' ');
    }

    if (messages.isEmpty()) return std::nullopt;
    return messages.join(u'\n');
}
