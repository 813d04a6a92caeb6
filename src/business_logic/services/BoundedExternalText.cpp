/*
 * Copies at most maxLength code units, blanking control characters one for one so that positions
 * stay the same.
 */
#include "business_logic/services/BoundedExternalText.h"

namespace {

bool isControl(char16_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

QString boundedExternalText(const QString& text, qsizetype maxLength) {
    if (maxLength < 1) maxLength = 1;
    qsizetype end = text.size();
    bool cut = false;
    if (end > maxLength) {
        end = maxLength;
        // Stepping back drops the whole surrogate pair instead of leaving half of it; with a limit
        // of 1, a lone emoji gives just "…".
        if (text.at(end - 1).isHighSurrogate()) --end;
        cut = true;
    }
    QString out;
    out.reserve(end + 1);
    for (qsizetype i = 0; i < end; ++i) {
        const QChar c = text.at(i);
        out.append(isControl(c.unicode()) ? QChar(u' ') : c);
    }
    if (cut) out.append(QChar(u'…'));
    return out;
}
