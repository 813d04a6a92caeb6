#include "business_logic/services/search/PrepareForSearchMatch.h"

namespace {

// The base letter of a lower-case accented Latin letter, or the character itself.
char16_t fold(char16_t c) {
    switch (c) {
    case u'à': case u'â': case u'ª': case u'æ': case u'á': case u'ä': case u'ã': case u'å': case u'ā':
        return u'a';
    case u'é': case u'è': case u'ê': case u'ë': case u'ę': case u'ė': case u'ē':
        return u'e';
    case u'î': case u'ï': case u'ì': case u'í': case u'į': case u'ī':
        return u'i';
    case u'ô': case u'œ': case u'º': case u'ö': case u'ò': case u'ó': case u'õ': case u'ø': case u'ō':
        return u'o';
    case u'û': case u'ù': case u'ü': case u'ú': case u'ū':
        return u'u';
    case u'ÿ':
        return u'y';
    case u'ç': case u'ć': case u'č':
        return u'c';
    case u'ñ': case u'ń':
        return u'n';
    default:
        return c;
    }
}

bool kept(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'@'; }

}  // namespace

QString prepareForSearchMatch(const QString& text) {
    const QString lower = text.toLower();
    QString key;
    key.reserve(lower.size());
    // Every folded or kept character is in the Basic Multilingual Plane, so code
    // units can be read one by one: a surrogate never folds and is dropped.
    for (const QChar ch : lower) {
        const char16_t c = fold(ch.unicode());
        if (kept(c)) key.append(QChar(c));
    }
    return key;
}
