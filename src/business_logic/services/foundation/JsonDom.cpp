#include "business_logic/services/foundation/JsonDom.h"

#include <sodium.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// One parser per thread, reused by the readers that run one after the other on
// that thread: its buffers grow to the largest text read and are allocated and
// touched once, instead of tens of megabytes at every read of a large vault.
// Its copies of the strings are wiped after every read (JsonDom::wipe). A
// reader that starts while another one of the same thread is alive gets its own.
struct DomThreadParser {
    simdjson::dom::parser parser;
    JsonDom::ParserLease::Scratch scratch;  // a copy of a text that has no padding, wiped after each read
    bool leased = false;
};
thread_local DomThreadParser t_domThreadParser;

// The bytes of the string buffer a parse of `length` bytes may write (the
// document's own sizing rule).
std::size_t domStringBytesFor(std::size_t length) {
    const std::size_t bytes = 5 * length / 3 + simdjson::SIMDJSON_PADDING;
    return (bytes + 63) / 64 * 64;
}

constexpr uint64_t kDomPayloadMask = (uint64_t{1} << 56) - 1;

// The end, in the string buffer, of the last string (a name or a value) of
// the tape's entries [begin, end), nested values included; 0 when there is
// none. Strings are stored in the order of the tape, so the last string entry
// met walking the whole tape ends them all (a container that holds no string
// may come after strings nested in an earlier one, so no part may be skipped).
std::size_t domLastStringEnd(const uint64_t* tape, const uint8_t* strings, std::size_t begin, std::size_t end) {
    std::size_t lastString = 0;
    bool hasString = false;
    for (std::size_t i = begin; i < end;) {
        switch (static_cast<char>(tape[i] >> 56)) {
            case '"':
                lastString = i;
                hasString = true;
                ++i;
                break;
            case 'l':
            case 'u':
            case 'd': i += 2; break;  // the number takes the next entry
            default: ++i; break;
        }
    }
    if (!hasString) return 0;
    const std::size_t offset = tape[lastString] & kDomPayloadMask;
    uint32_t length = 0;
    std::memcpy(&length, strings + offset, sizeof length);
    return offset + sizeof length + length + 1;
}

}  // namespace

JsonDom::ParserLease::ParserLease() {
    if (!t_domThreadParser.leased) {
        t_domThreadParser.leased = true;
        m_parser = &t_domThreadParser.parser;
        m_scratch = &t_domThreadParser.scratch;
    } else {
        m_own = std::make_unique<simdjson::dom::parser>();
        m_parser = m_own.get();
        m_scratch = &m_ownScratch;
    }
}

char* JsonDom::ParserLease::scratch(std::size_t size) {
    if (m_scratch->size < size) {
        m_scratch->bytes.reset();
        m_scratch->bytes = std::make_unique_for_overwrite<char[]>(size + simdjson::SIMDJSON_PADDING);
        m_scratch->size = size;
    }
    return m_scratch->bytes.get();
}

JsonDom::ParserLease::~ParserLease() {
    if (!m_own) t_domThreadParser.leased = false;
}

JsonDom::JsonDom(std::string_view text, bool padded) {
    // An empty text is no JSON (the walk gives its error); nor is it copied
    // into a scratch that a thread's first read has not allocated yet.
    if (text.empty()) return;
    if (!padded) {
        m_copy = m_lease.scratch(text.size());
        std::memcpy(m_copy, text.data(), text.size());
        text = std::string_view(m_copy, text.size());
    }
    m_length = text.size();
    simdjson::dom::parser& parser = m_lease.parser();
    // Nesting is capped as parseJson caps it (the parser's count may stop a
    // level earlier: such a text is then read by the On-Demand walk).
    constexpr std::size_t kDepth = kMaxJsonDepth;
    if (parser.max_depth() != kDepth || parser.capacity() < text.size()) {
        if (parser.allocate(std::max(text.size(), parser.capacity()), kDepth) != simdjson::SUCCESS) return;
    }
    auto result = parser.parse(text.data(), text.size(), false);
    if (result.error() != simdjson::SUCCESS) {
        wipe();
        return;
    }
    m_root = result.value_unsafe();
    m_parsed = true;
}

JsonDom::JsonDom(const JsonDom& parsed, ReaderOf) : m_parsed(parsed.m_parsed), m_root(parsed.m_root) {}

JsonDom::~JsonDom() { wipe(); }

void JsonDom::wipe() {
    if (m_copy != nullptr) {
        sodium_memzero(m_copy, m_length);
        m_copy = nullptr;
    }
    simdjson::dom::document& doc = m_lease.parser().doc;
    if (!doc.string_buf || m_length == 0) return;
    const std::size_t capacity = domStringBytesFor(doc.capacity());
    std::size_t used = domStringBytesFor(m_length);
    if (m_parsed) {
        // The strings end with the last one; the parser copies them by blocks,
        // so up to a padding's worth of bytes after it may hold text too.
        const uint64_t* tape = doc.tape.get();
        const std::size_t end = domLastStringEnd(tape, doc.string_buf.get(), 1, tape[0] & kDomPayloadMask);
        used = end == 0 ? 0 : end + simdjson::SIMDJSON_PADDING;
    }
    sodium_memzero(doc.string_buf.get(), std::min(used, capacity));
    m_parsed = false;
    m_length = 0;
}

QString JsonDom::sharedText(std::string_view utf8) {
    if (QString shared; m_sharedTexts.text(utf8, shared)) return shared;
    return text(utf8);
}

Json JsonDom::build(Element value) {
    switch (value.type()) {
        case simdjson::dom::element_type::OBJECT: {
            Json result = Json::object();
            for (const simdjson::dom::key_value_pair member : objectOf(value)) {
                // A name given twice keeps its first place and its last value, as nlohmann builds it.
                result[std::string(member.key)] = build(member.value);
            }
            return result;
        }
        case simdjson::dom::element_type::ARRAY: {
            Json result = Json::array();
            for (const Element element : arrayOf(value)) result.push_back(build(element));
            return result;
        }
        case simdjson::dom::element_type::STRING: return Json(std::string(value.get_string().value_unsafe()));
        case simdjson::dom::element_type::INT64: {
            // nlohmann holds a non-negative integer as unsigned.
            const int64_t n = value.get_int64().value_unsafe();
            if (n >= 0) return Json(static_cast<uint64_t>(n));
            return Json(n);
        }
        case simdjson::dom::element_type::UINT64: return Json(value.get_uint64().value_unsafe());
        case simdjson::dom::element_type::DOUBLE: return Json(value.get_double().value_unsafe());
        case simdjson::dom::element_type::BOOL: return Json(value.get_bool().value_unsafe());
        case simdjson::dom::element_type::NULL_VALUE: return Json(nullptr);
    }
    return Json();
}
