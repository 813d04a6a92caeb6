/*
 * Builds each expression on first use and returns a reference to that one object. The password
 * list, the search for unallowed characters and the strength check all draw on one escaped string,
 * so a change to it reaches all three.
 */
#include "business_logic/services/RegExp.h"

namespace {

// The special characters as they stand inside a character class: "-", "\\"
// and "]" escaped, the others as they are.
const QString& escapedSpecialCharacters() {
    static const QString text = QString::fromUtf8(" @&(§!)\\-#°_\\\\$*€%£=+:/;.,?\"~•{¡}—≠÷…∞[\\]|µ^¨≤≥¿¥‰±àâªæáäãåāéèêëęėēÿûùüúūîïìíįīôœºöòóõøōçćčñńÀÂÆÁÄÃÅĀÉÈÊËĘĖĒŸÛÙÜÚŪÎÏÌÍĮĪÔŒÖÒÓÕØŌÑŃÇĆČ");
    return text;
}

}  // namespace

QString passwordSpecialCharacters() {
    QString plain;
    const QString& escaped = escapedSpecialCharacters();
    for (qsizetype i = 0; i < escaped.size(); ++i) {
        // A backslash only introduces the character after it, so an escaped "-" yields "-" and a
        // doubled backslash yields one. The string must therefore not end in a single backslash.
        if (escaped.at(i) == u'\\') ++i;
        plain.append(escaped.at(i));
    }
    return plain;
}

const QRegularExpression& emailRegExp() {
    static const QRegularExpression re(QStringLiteral(
        R"(^[a-zA-Z0-9!#$%&'*+/=?^_`{|}~-]+(?:\.[a-zA-Z0-9!#$%&'*+/=?^_`{|}~-]+)*@(?:[a-zA-Z0-9](?:[a-zA-Z0-9-]*[a-zA-Z0-9])?\.)+[a-zA-Z0-9](?:[a-zA-Z0-9-]*[a-zA-Z0-9])?$)"));
    return re;
}

const QRegularExpression& cardNumberRegExp() {
    static const QRegularExpression re(QStringLiteral(R"(^\d{12,19}$)"));
    return re;
}

const QRegularExpression& expiryDateRegExp() {
    // Months run from 01 to 12, so "00/27" and "13/27" fail; "07/27" captures "07" and "27".
    static const QRegularExpression re(QStringLiteral(R"(^(0[1-9]|1[0-2])\/([0-9]{2})$)"));
    return re;
}

const QRegularExpression& expiryDatePattern() {
    static const QRegularExpression re(QStringLiteral(R"([0-9/])"));
    return re;
}

const QRegularExpression& cvvRegExp() {
    static const QRegularExpression re(QStringLiteral(R"(^\d{3}\d?\d?$)"));
    return re;
}

const QRegularExpression& bicRegExp() {
    static const QRegularExpression re(
        QStringLiteral(R"(^([a-zA-Z]{4} ?[a-zA-Z]{2}[a-zA-Z0-9]{2} ?([a-zA-Z0-9]{3})?)$)"));
    return re;
}

const QRegularExpression& ibanCharacterSetRegExp() {
    static const QRegularExpression re(QStringLiteral(R"(^[A-Z]{2}[0-9]{2}[A-Z0-9]+$)"));
    return re;
}

const QRegularExpression& unallowedCharactersRegExp() {
    // The escapes matter here: a bare "]" would end the class early, and a bare "-" between ")"
    // and "#" would be read as a range.
    static const QRegularExpression re(QStringLiteral("[^a-zA-Z0-9") + escapedSpecialCharacters() + u']');
    return re;
}

const QRegularExpression& strongPasswordRegExp() {
    // Each lookahead starts from the beginning and consumes nothing, so the kinds of character may
    // come in any order and the match itself is empty.
    static const QRegularExpression re(QStringLiteral("^(?=.*[a-z])(?=.*[A-Z])(?=.*[0-9])(?=.*[") +
                                       escapedSpecialCharacters() + QStringLiteral("])(?=.{12,})"));
    return re;
}
