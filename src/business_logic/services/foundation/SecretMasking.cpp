#include "business_logic/services/foundation/SecretMasking.h"

#include <QByteArray>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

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

namespace {

void collectTexts(const Json& value, QStringList& out) {
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        if (!text.empty()) out.append(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    } else if (value.is_structured()) {
        for (const Json& child : value) collectTexts(child, out);
    }
}

// secretBodyKeys() in UTF-8, with the set of their lengths: a request body
// may hold many thousands of members (an upload of events), most of them
// told apart by their length alone.
struct SecretKeyNames {
    std::vector<std::string> names;
    uint64_t lengths = 0;  // bit n: a name of n bytes

    SecretKeyNames() {
        for (const QString& key : secretBodyKeys()) {
            names.push_back(key.toStdString());
            if (names.back().size() < 64) lengths |= uint64_t{1} << names.back().size();
        }
    }
    bool contains(const std::string& key) const {
        if (key.size() >= 64 || ((lengths >> key.size()) & 1) == 0) return false;
        return std::find(names.begin(), names.end(), key) != names.end();
    }
};

void collectSecretTexts(const Json& value, const SecretKeyNames& keys, QStringList& out) {
    if (value.is_object()) {
        for (auto member = value.begin(); member != value.end(); ++member) {
            if (keys.contains(member.key())) collectTexts(member.value(), out);
            else collectSecretTexts(member.value(), keys, out);
        }
    } else if (value.is_array()) {
        for (const Json& child : value) collectSecretTexts(child, keys, out);
    }
}

// A text with its escapes decoded, and for each character of the decoded
// text the index in the text where its written form starts (one more entry:
// the text's end), so that a match in the decoded text masks its written form.
struct DecodedText {
    QString text;
    std::vector<qsizetype> starts;
};

int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    return -1;
}

// The number the digits write in the base (16 or 10); -1 when they do not
// write one or it exceeds the last code point.
int64_t numberIn(QStringView digits, int base) {
    if (digits.isEmpty() || digits.size() > 8) return -1;
    int64_t value = 0;
    for (const QChar c : digits) {
        const int digit = hexDigit(c);
        if (digit < 0 || digit >= base) return -1;
        value = value * base + digit;
    }
    return value <= 0x10FFFF ? value : -1;
}

// A decoded text made one character at a time, each with where it starts.
class DecodedBuilder {
public:
    explicit DecodedBuilder(qsizetype capacity) {
        m_out.text.reserve(capacity);
        m_out.starts.reserve(static_cast<std::size_t>(capacity) + 1);
    }
    void add(QChar c, qsizetype start) {
        m_out.text.append(c);
        m_out.starts.push_back(start);
    }
    void addCodePoint(char32_t codePoint, qsizetype start) {
        const QString units = QString::fromUcs4(&codePoint, 1);
        for (const QChar c : units) add(c, start);
    }
    DecodedText finish(qsizetype end) {
        m_out.starts.push_back(end);
        return std::move(m_out);
    }

private:
    DecodedText m_out;
};

// HTML character references decoded: "&lt;" "&gt;" "&amp;" "&quot;" "&apos;",
// "&#NN;" and "&#xHH;". Anything else stays as it is.
DecodedText decodeHtml(QStringView text) {
    static const std::pair<QStringView, char16_t> kNamed[] = {
        {u"lt", u'<'}, {u"gt", u'>'}, {u"amp", u'&'}, {u"quot", u'"'}, {u"apos", u'\''}};
    DecodedBuilder out(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] == u'&') {
            // A reference is at most 12 characters long ("&#x0010FFFF;"): the
            // ';' is looked for that far only, never through the whole text.
            const qsizetype found = text.mid(i + 1, 12).indexOf(u';');
            const qsizetype semicolon = found < 0 ? -1 : i + 1 + found;
            if (semicolon > i + 1) {
                const QStringView name = text.mid(i + 1, semicolon - i - 1);
                int64_t codePoint = -1;
                if (name.startsWith(u'#')) {
                    const bool hex = name.size() > 1 && (name[1] == u'x' || name[1] == u'X');
                    codePoint = numberIn(name.mid(hex ? 2 : 1), hex ? 16 : 10);
                } else {
                    for (const auto& [entity, c] : kNamed) {
                        if (name == entity) codePoint = c;
                    }
                }
                if (codePoint >= 0) {
                    out.addCodePoint(static_cast<char32_t>(codePoint), i);
                    i = semicolon + 1;
                    continue;
                }
            }
        }
        out.add(text[i], i);
        ++i;
    }
    return out.finish(text.size());
}

// JSON string escapes decoded wherever they are. Anything else (a lone
// backslash among them) stays as it is.
DecodedText decodeJson(QStringView text) {
    DecodedBuilder out(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] == u'\\' && i + 1 < text.size()) {
            const char16_t next = text[i + 1].unicode();
            char16_t simple = 0;
            switch (next) {
                case u'"': simple = u'"'; break;
                case u'\\': simple = u'\\'; break;
                case u'/': simple = u'/'; break;
                case u'b': simple = u'\b'; break;
                case u'f': simple = u'\f'; break;
                case u'n': simple = u'\n'; break;
                case u'r': simple = u'\r'; break;
                case u't': simple = u'\t'; break;
                default: break;
            }
            if (simple != 0) {
                out.add(QChar(simple), i);
                i += 2;
                continue;
            }
            if (next == u'u' && i + 6 <= text.size()) {
                const int64_t unit = numberIn(text.mid(i + 2, 4), 16);
                if (unit >= 0) {
                    // One UTF-16 unit each: a pair of escapes makes a pair of surrogates.
                    out.add(QChar(static_cast<char16_t>(unit)), i);
                    i += 6;
                    continue;
                }
            }
        }
        out.add(text[i], i);
        ++i;
    }
    return out.finish(text.size());
}

// The bytes of the UTF-8 sequence that lead starts; 0 when it starts none.
int utf8SequenceLength(int lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 0;
}

// Percent-encoded UTF-8 decoded, "+" as a space. Bytes that do not make
// UTF-8 stay as they are written.
DecodedText decodePercent(QStringView text) {
    DecodedBuilder out(text.size());
    auto byteAt = [&text](qsizetype i) -> int {
        if (i + 3 > text.size() || text[i] != u'%') return -1;
        const int high = hexDigit(text[i + 1]);
        const int low = hexDigit(text[i + 2]);
        return high < 0 || low < 0 ? -1 : high * 16 + low;
    };
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] == u'+') {
            out.add(QChar(u' '), i);
            ++i;
            continue;
        }
        const int lead = byteAt(i);
        if (lead >= 0) {
            const int length = utf8SequenceLength(lead);
            QByteArray bytes(1, static_cast<char>(lead));
            for (int k = 1; k < length; ++k) {
                const int continuation = byteAt(i + 3 * k);
                if (continuation < 0 || (continuation & 0xC0) != 0x80) break;
                bytes.append(static_cast<char>(continuation));
            }
            if (length > 0 && bytes.size() == length) {
                const QString decoded = QString::fromUtf8(bytes);
                if (!decoded.contains(QChar::ReplacementCharacter) || bytes == QByteArray("\xEF\xBF\xBD")) {
                    for (const QChar c : decoded) out.add(c, i);
                    i += 3 * length;
                    continue;
                }
            }
        }
        out.add(text[i], i);
        ++i;
    }
    return out.finish(text.size());
}

// inner's positions, which are positions in outer's text, made positions in
// the text outer was decoded from.
DecodedText throughOuter(DecodedText inner, const DecodedText& outer) {
    for (qsizetype& start : inner.starts) start = outer.starts[static_cast<std::size_t>(start)];
    return inner;
}

using Span = std::pair<qsizetype, qsizetype>;  // [begin, end) of the text

// The places of the values in text, as places of the text at offset in the
// whole; starts maps them back to the text it was decoded from (none: text is
// that text).
void findValues(QStringView text, const std::vector<qsizetype>* starts, qsizetype offset, const QStringList& values,
                std::vector<Span>& spans) {
    auto original = [starts, offset](qsizetype at) {
        return offset + (starts ? (*starts)[static_cast<std::size_t>(at)] : at);
    };
    for (const QString& value : values) {
        if (value.isEmpty()) continue;
        // Overlapping places too: each one found is masked whole.
        for (qsizetype at = text.indexOf(value); at >= 0; at = text.indexOf(value, at + 1)) {
            spans.emplace_back(original(at), original(at + value.size()));
        }
    }
}

void findValues(const DecodedText& decoded, qsizetype offset, const QStringList& values, std::vector<Span>& spans) {
    findValues(decoded.text, &decoded.starts, offset, values, spans);
}

// The places of the values in text, whatever their written form.
void findWrittenValues(QStringView text, qsizetype offset, const QStringList& values, std::vector<Span>& spans) {
    findValues(text, nullptr, offset, values, spans);
    // Each decoding only when the text holds what it decodes.
    const bool hasJsonEscape = text.contains(u'\\');
    if (hasJsonEscape) findValues(decodeJson(text), offset, values, spans);
    if (text.contains(u'&')) {
        const DecodedText html = decodeHtml(text);
        findValues(html, offset, values, spans);
        if (hasJsonEscape) findValues(throughOuter(decodeJson(html.text), html), offset, values, spans);
    }
    if (text.contains(u'%') || text.contains(u'+')) findValues(decodePercent(text), offset, values, spans);
}

// Long texts are searched a window at a time (the decoded copies stay small);
// windows overlap by the longest written form of a value (12 characters at
// most for one character: "&#x0010FFFF;"), so that every place lies whole in
// one of them.
constexpr qsizetype kSearchWindow = qsizetype{1} << 16;
constexpr qsizetype kLongestWrittenCharacter = 12;

}  // namespace

QStringList secretValuesOf(const Json& body) {
    static const SecretKeyNames keys;
    QStringList values;
    collectSecretTexts(body, keys, values);
    values.removeDuplicates();
    return values;
}

QString maskEchoedValues(const QString& text, const QStringList& values) {
    if (text.isEmpty() || values.isEmpty()) return text;
    qsizetype longest = 0;
    for (const QString& value : values) longest = std::max(longest, value.size());
    if (longest == 0) return text;
    const qsizetype overlap = longest * kLongestWrittenCharacter;
    std::vector<Span> spans;
    for (qsizetype start = 0;; start += kSearchWindow) {
        findWrittenValues(QStringView(text).mid(start, kSearchWindow + overlap), start, values, spans);
        if (start + kSearchWindow + overlap >= text.size()) break;
    }
    if (spans.empty()) return text;

    std::sort(spans.begin(), spans.end());
    QString out;
    out.reserve(text.size());
    qsizetype copied = 0;
    for (std::size_t k = 0; k < spans.size();) {
        const qsizetype begin = spans[k].first;
        qsizetype end = spans[k].second;
        for (++k; k < spans.size() && spans[k].first <= end; ++k) end = std::max(end, spans[k].second);
        out += QStringView(text).mid(copied, begin - copied);
        out += QStringLiteral("***");
        copied = end;
    }
    out += QStringView(text).mid(copied);
    return out;
}
