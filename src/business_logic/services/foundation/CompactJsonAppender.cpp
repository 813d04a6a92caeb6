/*
 * Writes a JSON tree as compact text by recursion: value() chooses by type, object() and array()
 * add the punctuation and call value() again for what they contain. Scalars with a simple text
 * form are appended straight to m_out, while floating-point numbers and strings that
 * appenderPlainAscii() refuses take the route through viaSerializer(). Both routes append to the
 * same string, so the pieces stay in order. That string is held by reference and must outlive the
 * appender.
 */
#include "business_logic/services/foundation/CompactJsonAppender.h"

#include <charconv>
#include <cstdint>
#include <cstring>

namespace {

// True when the bytes hold only printable ASCII other than the quote and the
// backslash: such a text is written between quotes as it is.
bool appenderPlainAscii(std::string_view text) {
    // Multiplying kOnes by a byte copies it into all eight lanes: kOnes * 0x22 is
    // 0x2222222222222222.
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
    const char* p = text.data();
    const std::size_t n = text.size();
    std::size_t i = 0;
    // Takes whole words only; memcpy is used because p + i need not be aligned for a 64-bit read.
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        const std::uint64_t quote = w ^ (kOnes * '"');
        const std::uint64_t backslash = w ^ (kOnes * '\\');
        // A byte with its high bit set, a byte below 0x20, a zero byte after
        // the xor (the quote or the backslash). A false alarm only sends the
        // text down the slow exact path.
        const std::uint64_t bad = (w | ((w - kOnes * 0x20) & ~w) | ((quote - kOnes) & ~quote) |
                                   ((backslash - kOnes) & ~backslash)) &
                                  kHigh;
        if (bad != 0) return false;
    }
    // The last zero to seven bytes, tested one by one with the same rule. Empty text passes and is
    // written as two quotes.
    for (; i < n; ++i) {
        const auto c = static_cast<unsigned char>(p[i]);
        if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') return false;
    }
    return true;
}

}  // namespace

// Binds nlohmann's serializer to the output string; with the replace handler, invalid UTF-8
// becomes U+FFFD instead of throwing.
struct CompactJsonAppender::Serializer {
    explicit Serializer(std::string& out)
        : serializer(nlohmann::detail::output_adapter<char>(out), ' ', Json::error_handler_t::replace) {}
    nlohmann::detail::serializer<Json> serializer;
};

CompactJsonAppender::CompactJsonAppender(std::string& out) : m_out(out) {}
// Defined here, where Serializer is a complete type, as unique_ptr needs that to delete it.
CompactJsonAppender::~CompactJsonAppender() = default;

void CompactJsonAppender::viaSerializer(const Json& value) {
    if (!m_serializer) m_serializer = std::make_unique<Serializer>(m_out);
    // The arguments ask for no pretty printing, no escaping of non-ASCII characters and no
    // indentation.
    m_serializer->serializer.dump(value, false, false, 0);
}

void CompactJsonAppender::value(const Json& value) {
    switch (value.type()) {
        case Json::value_t::object: object(value); return;
        case Json::value_t::array: array(value); return;
        case Json::value_t::string: {
            const std::string& text = value.get_ref<const std::string&>();
            // Nothing has been appended yet, so leaving the switch lets the serializer write the
            // whole string, quotes included.
            if (!appenderPlainAscii(text)) break;
            m_out += '"';
            m_out += text;
            m_out += '"';
            return;
        }
        case Json::value_t::boolean: m_out += value.get<bool>() ? "true" : "false"; return;
        case Json::value_t::null: m_out += "null"; return;
        case Json::value_t::number_integer: {
            // The longest 64-bit integers take 20 characters, sign included. to_chars writes no
            // terminator, so the length comes from the end pointer.
            char buffer[24];
            const auto end = std::to_chars(buffer, buffer + sizeof buffer, value.get<Json::number_integer_t>()).ptr;
            m_out.append(buffer, static_cast<std::size_t>(end - buffer));
            return;
        }
        case Json::value_t::number_unsigned: {
            char buffer[24];
            const auto end = std::to_chars(buffer, buffer + sizeof buffer, value.get<Json::number_unsigned_t>()).ptr;
            m_out.append(buffer, static_cast<std::size_t>(end - buffer));
            return;
        }
        default: break;
    }
    viaSerializer(value);
}

void CompactJsonAppender::key(const std::string& key) {
    if (appenderPlainAscii(key)) {
        m_out += '"';
        m_out += key;
        m_out += "\":";
        return;
    }
    // Wrapped in a Json string so that the serializer adds the quotes and escapes; only the colon
    // is left to write.
    viaSerializer(Json(key));
    m_out += ':';
}

void CompactJsonAppender::object(const Json& value) {
    m_out += '{';
    bool first = true;
    for (const auto& member : value.get_ref<const Json::object_t&>()) {
        if (!first) m_out += ',';
        first = false;
        key(member.first);
        // The parameter hides the method of the same name, hence this->.
        this->value(member.second);
    }
    m_out += '}';
}

void CompactJsonAppender::array(const Json& value) {
    m_out += '[';
    bool first = true;
    for (const Json& element : value.get_ref<const Json::array_t&>()) {
        if (!first) m_out += ',';
        first = false;
        this->value(element);
    }
    m_out += ']';
}
