/*
 * Walks one JSON text with simdjson's On-Demand parser and checks and decodes its scalars here. A
 * constructor fixes the text and drops a leading byte-order mark; rootObject then calls start,
 * which makes a padded copy if needed, leases a parser and runs the first pass. Readers go from
 * there through objects and arrays to the scalar readers, which take the raw token of a value and
 * test it against JSON's grammar. Keys and raw strings are views into m_text, so they hold only
 * while the reader and its text live. Faults end in fail, which lets checkJson speak first and
 * raises the walk's own error only when checkJson accepts the text.
 */
#include "business_logic/services/foundation/JsonOnDemand.h"

#include <bit>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <sodium.h>

namespace {

constexpr std::string_view kOnDemandByteOrderMark = "\xEF\xBB\xBF";

bool onDemandIsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool onDemandIsDigit(char c) { return c >= '0' && c <= '9'; }

// A raw token from simdjson can carry the blanks that follow it, so they are cut before the token
// is compared or measured.
std::string_view onDemandTrimmed(std::string_view token) {
    while (!token.empty() && onDemandIsBlank(token.back())) token.remove_suffix(1);
    return token;
}

int onDemandHexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The value of four hex digits at raw[at..at+4), or -1.
int onDemandHexQuad(std::string_view raw, std::size_t at) {
    // Too few bytes left counts as a bad quad, so callers can pass a position near the end without
    // checking it first.
    if (at + 4 > raw.size()) return -1;
    int value = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        const int digit = onDemandHexDigit(raw[i]);
        if (digit < 0) return -1;
        // For "00e9" the value goes 0, 0, 14, then 14 * 16 + 9 = 233, which is U+00E9.
        value = value * 16 + digit;
    }
    return value;
}

// Writes one code point as one to four UTF-8 bytes. It does not reject surrogates: utf8Of must
// have paired them or turned them into U+FFFD before calling.
void onDemandAppendCodePoint(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        // U+00E9: 0xE9 >> 6 is 3, giving 0xC3, and the low six bits 0x29 give 0xA9.
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        // U+1F600 comes out as F0 9F 98 80. The largest value a surrogate pair can give is
        // U+10FFFF, so four bytes are enough.
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// strtod in the "C" locale, whatever the process's locale says.
double onDemandParseDouble(std::string_view digits) {
    // Created on the first call and kept for the life of the process. Under a locale with a
    // decimal comma, plain strtod would stop at the point of "1.5".
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    char small[64];
    std::string large;
    const char* text;
    // The digits are a view into the text with no terminator, so they are copied to add one. The
    // strict comparison keeps a byte for it: up to 63 characters fit on the stack, longer numbers
    // go to the heap.
    if (digits.size() < sizeof small) {
        std::memcpy(small, digits.data(), digits.size());
        small[digits.size()] = '\0';
        text = small;
    } else {
        large.assign(digits);
        text = large.c_str();
    }
    // A number too large comes back as infinity, which numberOf turns into the out-of-range error.
    return strtod_l(text, nullptr, cLocale);
}

// One parser per thread, reused by the readers that run one after the other on
// that thread: its buffers (the positions of a text's structure, never the
// text's content) grow to the largest text read and are allocated and touched
// once, instead of tens of megabytes at every read of a large vault. A reader
// that starts while another one of the same thread is alive gets its own.
struct OnDemandThreadParser {
    simdjson::ondemand::parser parser;
    // Set while a ParserLease of this thread uses the parser. Being thread-local, it needs no
    // lock.
    bool leased = false;
};
thread_local OnDemandThreadParser t_onDemandThreadParser;

}  // namespace

// Takes the thread's parser if it is free. Otherwise a second parser is made, because another
// iterate on the shared one would overwrite the buffers that the living reader's document still
// uses.
JsonOnDemand::ParserLease::ParserLease() {
    if (!t_onDemandThreadParser.leased) {
        t_onDemandThreadParser.leased = true;
        m_parser = &t_onDemandThreadParser.parser;
    } else {
        m_own = std::make_unique<simdjson::ondemand::parser>();
        m_parser = m_own.get();
    }
}

// An empty m_own means the shared parser was taken, so the flag is cleared. The flag belongs to
// the thread that runs this destructor, so a reader must be destroyed on the thread where its walk
// started.
JsonOnDemand::ParserLease::~ParserLease() {
    if (!m_own) t_onDemandThreadParser.leased = false;
}

JsonOnDemand::~JsonOnDemand() {
    // The copy holds the text, secrets included.
    if (m_copy.size() > 0) sodium_memzero(m_copy.data(), m_copy.size());
}

JsonOnDemand::JsonOnDemand(std::string_view text) : m_copy(text) {
    // From here m_text points into m_copy, whose padding makes the default m_padded = true
    // correct.
    m_text = std::string_view(m_copy.data(), m_copy.size());
    skipByteOrderMark();
}

JsonOnDemand::JsonOnDemand(std::string_view text, InPlace) : m_text(text) { skipByteOrderMark(); }

// Copying waits until start, so a caller that only looks at input() pays for no copy.
JsonOnDemand::JsonOnDemand(std::string_view text, Borrowed) : m_text(text), m_padded(false) { skipByteOrderMark(); }

void JsonOnDemand::skipByteOrderMark() {
    // A leading byte-order mark is skipped, as nlohmann's parser skips it.
    if (m_text.substr(0, kOnDemandByteOrderMark.size()) == kOnDemandByteOrderMark) m_text.remove_prefix(kOnDemandByteOrderMark.size());
}

void JsonOnDemand::start() {
    // The lease doubles as the mark that the walk has started, so the first pass runs once.
    if (m_lease) return;
    if (!m_padded) {
        m_copy = simdjson::padded_string(m_text);
        // Offsets, keys and textEnd are all measured from m_text, so it must move to the copy
        // before parsing. Pointers taken from input() earlier still refer to the borrowed text.
        m_text = std::string_view(m_copy.data(), m_copy.size());
        m_padded = true;
    }
    m_lease = std::make_unique<ParserLease>();
    // The last argument is the readable capacity. Skipping a byte-order mark shortens the text
    // only at its front, so the padding still follows its end.
    auto document = m_lease->parser().iterate(m_text.data(), m_text.size(), m_text.size() + kPadding);
    // A failure of the first pass carries no position, so the end of the text stands in for it.
    if (document.error()) syntaxError(m_text.data() + m_text.size());
    m_document = std::move(document.value_unsafe());
}

std::size_t JsonOnDemand::offsetOf(const char* at) const {
    // The end itself is a valid position. A pointer outside the text also yields the text's size,
    // so an error still gets a usable byte number.
    if (at < m_text.data() || at > m_text.data() + m_text.size()) return m_text.size();
    return static_cast<std::size_t>(at - m_text.data());
}

void JsonOnDemand::fail(std::exception_ptr walkError) {
    // The walk meets faults in its own order (a bad UTF-8 byte anywhere before
    // the rest, say): the error is the one parseJson gives for the whole text,
    // so that each fault has one error whichever reader runs.
    checkJson(m_text);
    // Reached only when checkJson returns, having found no fault of its own.
    std::rethrow_exception(walkError);
}

void JsonOnDemand::syntaxError(const char* at) { fail(std::make_exception_ptr(JsonSyntaxError(offsetOf(at)))); }

// Goes through fail like a syntax error, so a text that is both too deep and malformed gets the
// error checkJson picks.
void JsonOnDemand::tooDeep() { fail(std::make_exception_ptr(JsonFormatError("<root>", "nesting too deep"))); }

void JsonOnDemand::syntaxErrorHere() {
    const char* at = nullptr;
    // simdjson may have no location to give, for instance once the walk has passed the last token;
    // the end of the text is used then.
    if (m_document.current_location().get(at) != simdjson::SUCCESS) at = m_text.data() + m_text.size();
    syntaxError(at);
}

void JsonOnDemand::check(simdjson::error_code error) {
    if (error != simdjson::SUCCESS) syntaxErrorHere();
}

// Starts the walk and returns the root object without reading its members. For another root, the
// checks of the whole text come before the type error, so malformed text is reported as malformed
// and not as a wrong type.
JsonOnDemand::Object JsonOnDemand::rootObject() {
    start();
    simdjson::ondemand::json_type type;
    check(m_document.type().get(type));
    if (type == simdjson::ondemand::json_type::object) {
        Object root;
        check(m_document.get_object().get(root));
        return root;
    }
    if (type == simdjson::ondemand::json_type::array) {
        // The whole text is checked first, as a parser would check it.
        Array root;
        check(m_document.get_array().get(root));
        forEachElement(root, [&](Value& element) {
            // The root array is at depth 1, so its elements are at depth 2.
            validate(element, 2);
            return true;
        });
        // Text after the closing bracket must raise its syntax error before the type error below.
        finish();
        throw JsonTypeError("<root>", "object", "array");
    }
    // A scalar root: its own checks first, as a parser would make them, and
    // nothing but blanks after it.
    const std::string_view t = onDemandTrimmed(m_document.raw_json_token());
    // The token of a scalar root covers only the scalar, so the rest of the text is scanned by
    // hand: "1 2" fails at the 2.
    for (const char* at = t.data() + t.size(); at < textEnd(); ++at) {
        if (!onDemandIsBlank(*at)) syntaxError(at);
    }
    std::string_view name = "null";
    switch (type) {
        case simdjson::ondemand::json_type::string: {
            if (t.size() < 2 || t.front() != '"' || t.back() != '"') syntaxError(t.data());
            std::string scratch;
            // The decoded bytes are dropped; the call is made for the errors it raises on bad
            // escapes.
            utf8Of(t.substr(1, t.size() - 2), scratch);
            name = "string";
            break;
        }
        case simdjson::ondemand::json_type::boolean:
            if (t != "true" && t != "false") syntaxError(t.data());
            name = "boolean";
            break;
        case simdjson::ondemand::json_type::number:
            // numberOf also checks the grammar and the range here, so "01" is a syntax error and
            // not a type error.
            name = std::holds_alternative<double>(numberOf(t)) ? "number" : "integer";
            break;
        default:
            if (t != "null") syntaxError(t.data());
            break;
    }
    throw JsonTypeError("<root>", "object", name);
}

const char* JsonOnDemand::here() {
    const char* at = nullptr;
    // No known location becomes null here, unlike in syntaxErrorHere, so that a caller can tell it
    // from the end of the text.
    if (m_document.current_location().get(at) != simdjson::SUCCESS) return nullptr;
    return at;
}

void JsonOnDemand::finish() {
    const char* at = nullptr;
    const simdjson::error_code error = m_document.current_location().get(at);
    if (error == simdjson::OUT_OF_BOUNDS) return;  // nothing after the root
    // Either something follows the root, and its position is reported, or the location failed for
    // another reason and the end is reported.
    syntaxError(error == simdjson::SUCCESS ? at : m_text.data() + m_text.size());
}

JsonOnDemand::Kind JsonOnDemand::kind(Value& value) {
    // The type comes from the first byte alone: "trux" is Kind::Boolean until boolean() compares
    // the whole token and rejects it.
    simdjson::ondemand::json_type type{};
    check(value.type().get(type));
    switch (type) {
        case simdjson::ondemand::json_type::object: return Kind::Object;
        case simdjson::ondemand::json_type::array: return Kind::Array;
        case simdjson::ondemand::json_type::string: return Kind::String;
        case simdjson::ondemand::json_type::number: return Kind::Number;
        case simdjson::ondemand::json_type::boolean: return Kind::Boolean;
        case simdjson::ondemand::json_type::null: return Kind::Null;
    }
    syntaxErrorHere();
}

std::string_view JsonOnDemand::typeName(Value& value) {
    switch (kind(value)) {
        case Kind::Object: return "object";
        case Kind::Array: return "array";
        case Kind::String: return "string";
        // Telling "integer" from "number" takes a full parse, so this can raise the errors of
        // number(). An integer beyond 64 bits is held as a double and is named "number".
        case Kind::Number: return std::holds_alternative<double>(number(value)) ? "number" : "integer";
        case Kind::Boolean: return "boolean";
        case Kind::Null: return "null";
    }
    return "unknown";
}

// Only looks at the value. The string readers therefore need a separate call to move past it.
std::string_view JsonOnDemand::token(Value& value) { return onDemandTrimmed(value.raw_json_token()); }

JsonOnDemand::Key JsonOnDemand::key(Field& field) {
    // The name runs from after its opening quote to the first quote that no
    // backslash escapes (simdjson has checked that it is closed).
    const char* const begin = reinterpret_cast<const char*>(field.key().raw());
    const char* const end = m_text.data() + m_text.size();
    bool escaped = false;
    const char* p = begin;
    while (p < end && *p != '"') {
        if (*p == '\\') {
            escaped = true;
            // Skips the escaped character too, so an escaped quote does not end the name: from
            // a\"b" the raw name is the four bytes a\"b.
            p += 2;
        } else {
            ++p;
        }
    }
    // A backslash as the last byte carries p one past the end, hence >= and not ==.
    if (p >= end) syntaxError(begin);
    return {std::string_view(begin, static_cast<std::size_t>(p - begin)), escaped};
}

std::string JsonOnDemand::keyUtf8(const Key& key) {
    if (!key.escaped) return std::string(key.raw);
    std::string out;
    utf8Of(key.raw, out);
    return out;
}

// The escaped flag is not needed, since textOf looks for a backslash itself.
QString JsonOnDemand::keyText(const Key& key) { return textOf(key.raw); }

std::string_view JsonOnDemand::rawString(Value& value) {
    const std::string_view t = token(value);
    // The size test comes first because in a token made of a single quote, front and back are the
    // same character.
    if (t.size() < 2 || t.front() != '"' || t.back() != '"') syntaxError(t.data());
    // Moves past the value (its bytes are read here, not by simdjson).
    simdjson::ondemand::raw_json_string ignored;
    check(value.get_raw_json_string().get(ignored));
    return t.substr(1, t.size() - 2);
}

bool JsonOnDemand::rawStringIf(Value& value, std::string_view& raw) {
    const std::string_view t = token(value);
    // Returns before anything is consumed, so the caller can still read the value as another kind.
    if (t.empty() || t.front() != '"') return false;
    if (t.size() < 2 || t.back() != '"') syntaxError(t.data());
    // Moves past the value (its bytes are read here, not by simdjson).
    simdjson::ondemand::raw_json_string ignored;
    check(value.get_raw_json_string().get(ignored));
    raw = t.substr(1, t.size() - 2);
    return true;
}

QString JsonOnDemand::text(Value& value) { return textOf(rawString(value)); }

QString JsonOnDemand::sharedText(Value& value) { return sharedTextOf(rawString(value)); }

QString JsonOnDemand::sharedTextOf(std::string_view raw) {
    // The table is asked first; when it gives no text for these bytes, they are decoded in the
    // ordinary way.
    if (QString shared; m_sharedTexts.text(raw, shared)) return shared;
    return textOf(raw);
}

// Text of string bytes as written between quotes: without an escape (the
// common case) they are the text's UTF-8 bytes; else the escapes are decoded
// first (byte-order mark kept, bad sequences replaced, as the common decoder does).
QString JsonOnDemand::textOf(std::string_view raw) {
    if (std::memchr(raw.data(), '\\', raw.size()) == nullptr) return ShortTextTable::decode(raw);
    std::string utf8;
    utf8Of(raw, utf8);
    return jsoninput::decodeUtf8(utf8);
}

// Copies the runs between backslashes whole and decodes each escape in turn. An unknown or cut
// escape is a syntax error at its backslash. raw should be a view into m_text, or that position
// falls back to the end of the text.
void JsonOnDemand::utf8Of(std::string_view raw, std::string& out) {
    out.clear();
    out.reserve(raw.size());
    std::size_t i = 0;
    while (i < raw.size()) {
        const void* found = std::memchr(raw.data() + i, '\\', raw.size() - i);
        const std::size_t next =
            found ? static_cast<std::size_t>(static_cast<const char*>(found) - raw.data()) : raw.size();
        out.append(raw.data() + i, next - i);
        if (next == raw.size()) break;
        i = next;
        // A backslash with nothing after it has no escape to read.
        if (i + 1 >= raw.size()) syntaxError(raw.data() + i);
        const char c = raw[i + 1];
        switch (c) {
            case '"': out += '"'; i += 2; continue;
            case '\\': out += '\\'; i += 2; continue;
            case '/': out += '/'; i += 2; continue;
            case 'b': out += '\b'; i += 2; continue;
            case 'f': out += '\f'; i += 2; continue;
            case 'n': out += '\n'; i += 2; continue;
            case 'r': out += '\r'; i += 2; continue;
            case 't': out += '\t'; i += 2; continue;
            case 'u': break;
            default: syntaxError(raw.data() + i);
        }
        const int unit = onDemandHexQuad(raw, i + 2);
        if (unit < 0) syntaxError(raw.data() + i);
        // Moves past this escape before looking at a possible second half, so that an unpaired one
        // leaves i at whatever comes next.
        i += 6;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // A high surrogate counts only with the low one right after it.
            if (i + 6 <= raw.size() && raw[i] == '\\' && raw[i + 1] == 'u') {
                // Bad digits give -1, which fails the range test below; the loop then meets this
                // second escape by itself and raises the error.
                const int low = onDemandHexQuad(raw, i + 2);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    onDemandAppendCodePoint(out, 0x10000 + ((static_cast<uint32_t>(unit) - 0xD800) << 10) +
                                             (static_cast<uint32_t>(low) - 0xDC00));
                    i += 6;
                    continue;
                }
            }
            onDemandAppendCodePoint(out, 0xFFFD);
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            // A low half reached here had no high half right before it, since a pair is consumed
            // together above.
            onDemandAppendCodePoint(out, 0xFFFD);
        } else {
            onDemandAppendCodePoint(out, static_cast<uint32_t>(unit));
        }
    }
}

JsonOnDemand::Number JsonOnDemand::number(Value& value) { return numberOf(token(value)); }

// Checks the whole token against the grammar first, then converts it. An integer is tried in 64
// bits; fractions, exponents and integers that do not fit go to the double parser.
JsonOnDemand::Number JsonOnDemand::numberOf(std::string_view t) {
    // JSON's grammar: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
    std::size_t i = 0;
    const bool negative = !t.empty() && t[0] == '-';
    if (negative) ++i;
    if (i >= t.size()) syntaxError(t.data());
    // A leading zero must stand alone: for "01" the scan stops at index 1 and the length test
    // after the grammar rejects the token.
    if (t[i] == '0') {
        ++i;
    } else if (t[i] >= '1' && t[i] <= '9') {
        while (i < t.size() && onDemandIsDigit(t[i])) ++i;
    } else {
        syntaxError(t.data());
    }
    bool integral = true;
    if (i < t.size() && t[i] == '.') {
        // A fraction or an exponent makes the number a double even when its value is whole, as in
        // "1.0" or "1e2".
        integral = false;
        ++i;
        if (i >= t.size() || !onDemandIsDigit(t[i])) syntaxError(t.data());
        while (i < t.size() && onDemandIsDigit(t[i])) ++i;
    }
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        integral = false;
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        if (i >= t.size() || !onDemandIsDigit(t[i])) syntaxError(t.data());
        while (i < t.size() && onDemandIsDigit(t[i])) ++i;
    }
    // Whatever the grammar did not take, such as the "x" of "12x", makes the token malformed.
    if (i != t.size()) syntaxError(t.data());

    if (integral) {
        // As nlohmann: a non-negative integer is unsigned, a negative one
        // signed; one beyond 64 bits is read as a double.
        if (!negative) {
            uint64_t acc = 0;
            bool fits = true;
            for (char c : t) {
                const uint64_t digit = static_cast<uint64_t>(c - '0');
                // Tests before multiplying, so acc cannot wrap. With acc at 1844674407370955161, a
                // last digit 5 passes and gives 18446744073709551615, the maximum; a 6 lowers the
                // limit to 1844674407370955160 and does not fit.
                if (acc > (std::numeric_limits<uint64_t>::max() - digit) / 10) {
                    fits = false;
                    break;
                }
                acc = acc * 10 + digit;
            }
            if (fits) return acc;
        } else {
            // Built up on the negative side, because the smallest int64_t has no positive
            // counterpart.
            int64_t acc = 0;
            bool fits = true;
            constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
            for (char c : t.substr(1)) {
                const int digit = c - '0';
                // With acc at -922337203685477580, a last digit 8 passes and gives exactly the
                // minimum, -9223372036854775808. A 9 moves the limit to -922337203685477579, so
                // the number does not fit and becomes a double.
                if (acc < (kMin + digit) / 10) {
                    fits = false;
                    break;
                }
                acc = acc * 10 - digit;
            }
            if (fits) return acc;
        }
    }
    const double d = onDemandParseDouble(t);
    // Only overflow is an error; a number too small for a double is still finite and passes.
    if (!std::isfinite(d)) {
        try {
            // Thrown and caught at once to obtain an exception_ptr, so that this error too goes
            // through fail and gives way to checkJson's.
            jsoninput::throwNumberOutOfRange(offsetOf(t.data()));
        } catch (const JsonFormatError&) {
            fail(std::current_exception());
        }
    }
    return d;
}

bool JsonOnDemand::boolean(Value& value) {
    const std::string_view t = token(value);
    // The whole token is compared, since kind() has looked only at its first byte.
    if (t == "true") return true;
    if (t == "false") return false;
    syntaxError(t.data());
}

void JsonOnDemand::null(Value& value) {
    const std::string_view t = token(value);
    if (t != "null") syntaxError(t.data());
}

JsonOnDemand::Object JsonOnDemand::object(Value& value, int depth) {
    // A container at exactly kMaxJsonDepth is accepted. The test comes before the container is
    // opened, and it also bounds the recursion of build and validate.
    if (depth > kMaxJsonDepth) tooDeep();
    Object result;
    check(value.get_object().get(result));
    return result;
}

JsonOnDemand::Array JsonOnDemand::array(Value& value, int depth) {
    if (depth > kMaxJsonDepth) tooDeep();
    Array result;
    check(value.get_array().get(result));
    return result;
}

void JsonOnDemand::rewind(Object& object) {
    bool notEmpty = false;
    // reset also reports whether the object has members. Only its error matters here.
    check(object.reset().get(notEmpty));
}

std::string_view JsonOnDemand::skim(Object& object) {
    std::string_view raw;
    check(object.raw_json().get(raw));
    // raw_json has moved past the object, so it must be rewound before its members can be read.
    // The returned view stays valid, as it points into the text and not into the walk.
    rewind(object);
    return onDemandTrimmed(raw);
}

// Recurses with depth + 1 for each child, while object() and array() refuse to go too deep. The
// caller passes the depth of the value itself, not of its parent.
Json JsonOnDemand::build(Value& value, int depth) {
    switch (kind(value)) {
        case Kind::Object: {
            Object o = object(value, depth);
            return buildObject(o, depth);
        }
        case Kind::Array: {
            Array a = array(value, depth);
            Json result = Json::array();
            forEachElement(a, [&](Value& element) {
                result.push_back(build(element, depth + 1));
                return true;
            });
            return result;
        }
        case Kind::String: {
            std::string utf8;
            utf8Of(rawString(value), utf8);
            return Json(std::move(utf8));
        }
        // The visitor hands Json the alternative the variant holds, so signed, unsigned and double
        // numbers keep their type in the tree.
        case Kind::Number: return std::visit([](auto n) { return Json(n); }, number(value));
        case Kind::Boolean: return Json(boolean(value));
        case Kind::Null: null(value); return Json(nullptr);
    }
    return Json();
}

// Takes an object already opened, so the caller answers for its depth check; build gets it from
// object(). Members are built one level deeper.
Json JsonOnDemand::buildObject(Object& object, int depth) {
    Json result = Json::object();
    forEachField(object, [&](const Key& k, Value& member) {
        // A name given twice keeps its first place and its last value, as nlohmann builds it.
        result[keyUtf8(k)] = build(member, depth + 1);
        return true;
    });
    return result;
}

// Reads the value as build does but keeps nothing, for values a reader does not need: skipping
// them unread would let a bad scalar or escape pass.
void JsonOnDemand::validate(Value& value, int depth) {
    switch (kind(value)) {
        case Kind::Object: {
            Object o = object(value, depth);
            forEachField(o, [&](const Key& k, Value& member) {
                // key() has already found the closing quote, so only a name with escapes has
                // anything left to check.
                if (k.escaped) {
                    std::string scratch;
                    utf8Of(k.raw, scratch);
                }
                validate(member, depth + 1);
                return true;
            });
            return;
        }
        case Kind::Array: {
            Array a = array(value, depth);
            forEachElement(a, [&](Value& element) {
                validate(element, depth + 1);
                return true;
            });
            return;
        }
        case Kind::String: {
            const std::string_view raw = rawString(value);
            // Decoding serves only to check escapes, so a string without a backslash avoids the
            // scratch copy.
            if (std::memchr(raw.data(), '\\', raw.size()) != nullptr) {
                std::string scratch;
                utf8Of(raw, scratch);
            }
            return;
        }
        case Kind::Number: (void)number(value); return;
        case Kind::Boolean: (void)boolean(value); return;
        case Kind::Null: null(value); return;
    }
}
