#include "business_logic/services/foundation/CompactJsonWriter.h"

#include <QByteArray>

#include <charconv>
#include <cstdint>
#include <cstring>

namespace compactjson {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// One byte of a string's UTF-8 form, escaped as nlohmann escapes it: the
// quote, the backslash and the control characters; everything else as it is.
inline void appendEscaped(std::string& out, unsigned char c) {
    switch (c) {
        case '"': out += "\\\""; return;
        case '\\': out += "\\\\"; return;
        case '\b': out += "\\b"; return;
        case '\f': out += "\\f"; return;
        case '\n': out += "\\n"; return;
        case '\r': out += "\\r"; return;
        case '\t': out += "\\t"; return;
        default: break;
    }
    if (c < 0x20) {
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
        return;
    }
    out += static_cast<char>(c);
}

inline bool needsEscape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

// Whether four UTF-16 units are all ASCII needing no escape (no unit at or
// above 0x80, below 0x20, a quote or a backslash), tested as one word.
inline bool plainAsciiUnits(const char16_t* units) {
    constexpr uint64_t kOnes = 0x0001000100010001ULL;
    constexpr uint64_t kHighs = 0x8000800080008000ULL;
    uint64_t w;
    std::memcpy(&w, units, sizeof w);
    if (w & 0xFF80FF80FF80FF80ULL) return false;
    // With every unit below 0x80, "unit - k" borrows into its high bit exactly when the unit is below k.
    const uint64_t control = (w - kOnes * 0x20) & kHighs;
    const uint64_t quote = w ^ (kOnes * '"');
    const uint64_t backslash = w ^ (kOnes * '\\');
    return (control | ((quote - kOnes) & kHighs) | ((backslash - kOnes) & kHighs)) == 0;
}

void appendEscapedBytes(std::string& out, std::string_view utf8) {
    std::size_t plainFrom = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (!needsEscape(c)) continue;
        out.append(utf8.data() + plainFrom, i - plainFrom);
        appendEscaped(out, c);
        plainFrom = i + 1;
    }
    out.append(utf8.data() + plainFrom, utf8.size() - plainFrom);
}

}  // namespace

void appendString(std::string& out, QStringView text) {
    out += '"';
    appendStringContent(out, text);
    out += '"';
}

void appendStringContent(std::string& out, QStringView text) {
    const char16_t* units = text.utf16();
    const qsizetype size = text.size();
    // ASCII, the common case, goes straight; from the first other character
    // on, the rest is converted as toStd() converts it.
    // The leading run of plain ASCII is narrowed in one pass into room made
    // for it, instead of growing the text one character at a time.
    const std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>(size));
    char* const plain = out.data() + start;
    qsizetype i = 0;
    for (; i + 4 <= size && plainAsciiUnits(units + i); i += 4) {
        plain[i] = static_cast<char>(units[i]);
        plain[i + 1] = static_cast<char>(units[i + 1]);
        plain[i + 2] = static_cast<char>(units[i + 2]);
        plain[i + 3] = static_cast<char>(units[i + 3]);
    }
    for (; i < size; ++i) {
        const char16_t c = units[i];
        if (c >= 0x80 || needsEscape(static_cast<unsigned char>(c))) break;
        plain[i] = static_cast<char>(c);
    }
    out.resize(start + static_cast<std::size_t>(i));
    for (; i < size; ++i) {
        const char16_t c = units[i];
        if (c >= 0x80) break;
        if (needsEscape(static_cast<unsigned char>(c))) {
            appendEscaped(out, static_cast<unsigned char>(c));
        } else {
            out += static_cast<char>(c);
        }
    }
    if (i < size) {
        const QByteArray rest = text.mid(i).toUtf8();
        appendEscapedBytes(out, std::string_view(rest.constData(), static_cast<std::size_t>(rest.size())));
    }
}

void appendUtf8String(std::string& out, std::string_view utf8) {
    out += '"';
    appendEscapedBytes(out, utf8);
    out += '"';
}

void appendInt(std::string& out, int64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, static_cast<std::size_t>(result.ptr - buffer));
}

void appendJson(std::string& out, const Json& value) {
    nlohmann::detail::serializer<Json> serializer(nlohmann::detail::output_adapter<char>(out), ' ',
                                                  Json::error_handler_t::replace);
    serializer.dump(value, false, false, 0);
}

}  // namespace compactjson
