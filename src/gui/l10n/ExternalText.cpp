/*
 * Filters outside text one character at a time, then adapts the filtered copy to its place on
 * screen, by doubling "&" or by escaping it into a paragraph.
 */
#include "gui/l10n/ExternalText.h"

#include <QTextDocument>

namespace {

bool isRemoved(char16_t c) {
    if (c == u'\n') return false;
    // Tabs and carriage returns go too: a tab between two words vanishes and joins them.
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
    if (c >= 0x202A && c <= 0x202E) return true;
    if (c >= 0x2066 && c <= 0x2069) return true;
    return false;
}

}  // namespace

QString externalDisplayText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (!isRemoved(c.unicode())) out.append(c);
    }
    return out;
}

QString externalMnemonicSafeText(const QString& text) {
    QString out = externalDisplayText(text);
    out.replace(u'&', QStringLiteral("&&"));
    return out;
}

QString externalToolTip(const QString& text) {
    if (text.isEmpty()) return {};
    return Qt::convertFromPlainText(externalDisplayText(text), Qt::WhiteSpaceNormal);
}
