#include "business_logic/services/foundation/SecretMasking.h"

namespace {

const QString kMask = QStringLiteral("\"***\"");

bool isJsonSpace(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

qsizetype skipSpaces(const QString& text, qsizetype i) {
    while (i < text.size() && isJsonSpace(text[i])) ++i;
    return i;
}

// text[start] is '"': the index just past the closing quote, or -1 when the
// string is not closed.
qsizetype endOfString(const QString& text, qsizetype start) {
    qsizetype i = start + 1;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c == u'\\') {
            i += 2;
            continue;
        }
        if (c == u'"') return i + 1;
        ++i;
    }
    return -1;
}

qsizetype endOfStringOrText(const QString& text, qsizetype start) {
    const qsizetype end = endOfString(text, start);
    return end < 0 ? text.size() : end;
}

// The index just past the value starting at text[start] (a string, an object,
// an array or a bare word), or text.size() when it runs to the end.
qsizetype endOfValue(const QString& text, qsizetype start) {
    const QChar first = text[start];
    if (first == u'"') return endOfStringOrText(text, start);
    if (first == u'{' || first == u'[') {
        int depth = 0;
        qsizetype i = start;
        while (i < text.size()) {
            const QChar c = text[i];
            if (c == u'"') {
                i = endOfStringOrText(text, i);
                continue;
            }
            if (c == u'{' || c == u'[') ++depth;
            else if (c == u'}' || c == u']') {
                if (--depth == 0) return i + 1;
            }
            ++i;
        }
        return text.size();
    }
    qsizetype i = start;
    while (i < text.size() && text[i] != u',' && text[i] != u'}' && text[i] != u']' && !isJsonSpace(text[i])) ++i;
    return i;
}

}  // namespace

const QStringList& secretBodyKeys() {
    static const QStringList keys = {
        QStringLiteral("deviceSession"),           QStringLiteral("deviceOnlySession"),
        QStringLiteral("searchSession"),           QStringLiteral("openidSession"),
        QStringLiteral("connectionToken"),         QStringLiteral("password"),
        QStringLiteral("newPassword"),             QStringLiteral("encryptedPasswordBackup"),
        QStringLiteral("protectedRecoveryKey"),    QStringLiteral("syncAuthCode"),
        QStringLiteral("vaultAuthCode"),           QStringLiteral("openShares"),
    };
    return keys;
}

QString maskSecretValues(const QString& body) {
    if (!body.contains(u'"')) return body;
    const QStringList& keys = secretBodyKeys();
    QString out;
    out.reserve(body.size());
    qsizetype copied = 0;  // body[0, copied) is already in out
    qsizetype i = 0;
    while (i < body.size()) {
        if (body[i] != u'"') {
            ++i;
            continue;
        }
        const qsizetype keyEnd = endOfString(body, i);
        if (keyEnd < 0) break;  // an unfinished string ends the text
        const qsizetype colon = skipSpaces(body, keyEnd);
        if (colon >= body.size() || body[colon] != u':') {
            i = keyEnd;  // a string that is not a key: skip it whole
            continue;
        }
        const QStringView key = QStringView(body).mid(i + 1, keyEnd - i - 2);
        const qsizetype valueStart = skipSpaces(body, colon + 1);
        bool secret = false;
        for (const QString& k : keys) {
            if (key == k) {
                secret = true;
                break;
            }
        }
        if (!secret || valueStart >= body.size()) {
            i = colon + 1;
            continue;
        }
        const qsizetype valueEnd = endOfValue(body, valueStart);
        out += QStringView(body).mid(copied, valueStart - copied);
        out += kMask;
        copied = valueEnd;
        i = valueEnd;
    }
    out += QStringView(body).mid(copied);
    return out;
}

QString shownServerBody(const QString& body) {
    return maskSecretValues(body).left(secret_masking::kMaxShownBodyLength);
}
