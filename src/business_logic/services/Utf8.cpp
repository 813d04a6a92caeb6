/*
 * Converts UTF-16 text to UTF-8 bytes and decodes base64 that may contain stray characters. The
 * signed form is made from the unsigned one, so both share one treatment of surrogates. The
 * decoder filters first, then checks the length, then decodes.
 */
#include "business_logic/services/Utf8.h"

namespace {

// The lead byte marks the sequence length and each later byte carries six bits: U+20AC becomes E2
// 82 AC. The caller must have replaced lone surrogates already, since they would be encoded here
// like any other value.
void appendCodePoint(std::vector<uint8_t>& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<uint8_t>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<uint8_t>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<uint8_t>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<uint8_t>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<uint8_t>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<uint8_t>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<uint8_t>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<uint8_t>(0x80 | (cp & 0x3F)));
    }
}

bool isBase64Character(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'/' ||
           u == u'+' || u == u'=';
}

}  // namespace

std::vector<uint8_t> utf8EncodedUnsignedBytes(const QString& text) {
    // Written out here because QString::toUtf8 turns an unpaired surrogate into "?".
    std::vector<uint8_t> out;
    // Three bytes per UTF-16 unit is the upper bound, as a surrogate pair takes four bytes for two
    // units; the vector does not reallocate while it fills.
    out.reserve(static_cast<std::size_t>(text.size()) * 3);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text.at(i).unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            appendCodePoint(out, QChar::surrogateToUcs4(u, text.at(i + 1).unicode()));
            // Skips the low half just used; without this it would be read again as a lone
            // surrogate.
            ++i;
        } else if (QChar::isSurrogate(u)) {
            // Replaces one unit only. In high, high, low, the first becomes U+FFFD and the other
            // two still form a pair.
            appendCodePoint(out, 0xFFFD);
        } else {
            appendCodePoint(out, u);
        }
    }
    return out;
}

std::vector<int8_t> utf8EncodedSignedBytes(const QString& text) {
    const std::vector<uint8_t> bytes = utf8EncodedUnsignedBytes(text);
    std::vector<int8_t> out;
    out.reserve(bytes.size());
    // Keeps the bit pattern: 0xC3 (195) becomes -61.
    for (uint8_t b : bytes) out.push_back(static_cast<int8_t>(b));
    return out;
}

QByteArray safeBase64Decode(const QString& text) {
    QByteArray kept;
    kept.reserve(text.size());
    for (QChar c : text) {
        if (isBase64Character(c)) kept.append(static_cast<char>(c.unicode()));
    }
    // Counted after filtering, so "YW Jj" is accepted as "YWJj" and gives "abc". Qt's decoder
    // tolerates missing padding, which makes this separate test necessary. An empty text passes
    // and gives no bytes.
    if (kept.size() % 4 != 0) throw Base64FormatError("Invalid base64 text: length is not a multiple of four");
    auto result = QByteArray::fromBase64Encoding(kept, QByteArray::AbortOnBase64DecodingErrors);
    if (result.decodingStatus != QByteArray::Base64DecodingStatus::Ok) {
        throw Base64FormatError("Invalid base64 text: misplaced padding");
    }
    return result.decoded;
}
