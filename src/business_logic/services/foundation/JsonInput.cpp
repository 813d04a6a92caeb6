#include "business_logic/services/foundation/JsonInput.h"

#include <QStringDecoder>

#include <sodium.h>

#include <cstring>

JsonSyntaxError::JsonSyntaxError(std::size_t byte)
    : JsonFormatError("<root>", "malformed JSON at byte " + std::to_string(byte)), m_byte(byte) {}

namespace jsoninput {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The value of four hex digits at text[at..at+4), or -1.
int hexQuad(std::string_view text, std::size_t at) {
    if (at + 4 > text.size()) return -1;
    int value = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return -1;
        value = value * 16 + digit;
    }
    return value;
}

bool isHighSurrogate(int unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(int unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

QString decodeUtf8(std::string_view utf8) {
    // QString::fromUtf8 drops a leading mark; the decoder below keeps it. The
    // common case (no mark) takes the fast path.
    if (utf8.substr(0, kByteOrderMark.size()) != kByteOrderMark)
        return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

std::optional<std::string> withLoneSurrogatesReplaced(std::string_view jsonText) {
    // In JSON a backslash only ever starts an escape inside a string, so the
    // escapes are found by jumping from backslash to backslash.
    std::optional<std::string> result;
    const auto replaceAt = [&](std::size_t at) {
        if (!result) result.emplace(jsonText);
        std::memcpy(result->data() + at + 2, "fffd", 4);
    };
    const char* const begin = jsonText.data();
    std::size_t i = 0;
    while (i < jsonText.size()) {
        const void* found = std::memchr(begin + i, '\\', jsonText.size() - i);
        if (!found) break;
        i = static_cast<std::size_t>(static_cast<const char*>(found) - begin);
        if (i + 1 >= jsonText.size()) break;
        if (jsonText[i + 1] != 'u') {
            i += 2;  // a one-character escape ("\\" included)
            continue;
        }
        const int unit = hexQuad(jsonText, i + 2);
        if (isHighSurrogate(unit)) {
            const bool paired = i + 12 <= jsonText.size() && jsonText[i + 6] == '\\' && jsonText[i + 7] == 'u' &&
                                isLowSurrogate(hexQuad(jsonText, i + 8));
            if (paired) {
                i += 12;
                continue;
            }
            replaceAt(i);
        } else if (isLowSurrogate(unit)) {
            replaceAt(i);
        }
        i += 2;
    }
    return result;
}

RepairedJsonText::RepairedJsonText(std::string_view text) : m_text(text), m_copy(withLoneSurrogatesReplaced(text)) {}

RepairedJsonText::~RepairedJsonText() {
    if (m_copy) sodium_memzero(m_copy->data(), m_copy->size());
}

void throwNumberOutOfRange(std::size_t byte) {
    throw JsonFormatError("<root>", "number out of range at byte " + std::to_string(byte));
}

void throwParserFailure(const std::exception& parserError, std::size_t byte) {
    // 406: a number the parser read but cannot hold ("1e400").
    if (const auto* range = dynamic_cast<const nlohmann::detail::out_of_range*>(&parserError);
        range && range->id == 406)
        throwNumberOutOfRange(byte);
    throw JsonSyntaxError(byte);
}

}  // namespace jsoninput
