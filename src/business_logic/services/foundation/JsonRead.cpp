/*
 * Turns JSON text into a tree, compares and hashes trees, and reads typed values out of them. Both
 * text entry points share one template, which checks the nesting, repairs the text and feeds the
 * parser's events either to a tree builder or to a receiver that builds nothing. The readers work
 * in layers: member looks up a key and treats null as missing, required turns that absence into an
 * error, and the conversions check type and range. Deep equality and deep hash go together: a
 * change to what counts as equal has to be matched in the hash.
 */
#include "business_logic/services/foundation/JsonRead.h"

#include "business_logic/services/foundation/JsonInput.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

// key is copied into the base, not moved: the message in the same argument list reads it too, and
// the evaluation order of arguments is not fixed.
JsonTypeError::JsonTypeError(std::string key, std::string_view expected, std::string_view found)
    : JsonError(key, "JSON type error at \"" + key + "\": expected " + std::string(expected) + ", found " +
                         std::string(found)) {}

JsonFormatError::JsonFormatError(std::string key, std::string_view problem)
    : JsonError(key, "JSON format error at \"" + key + "\": " + std::string(problem)) {}

std::string_view jsonTypeName(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::object: return "object";
        case Json::value_t::array: return "array";
        case Json::value_t::string: return "string";
        case Json::value_t::boolean: return "boolean";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned: return "integer";
        case Json::value_t::number_float: return "number";
        case Json::value_t::binary: return "binary";
        case Json::value_t::discarded: return "discarded";
    }
    return "unknown";
}

namespace {

// Deepest bracket nesting of a JSON text, ignoring brackets inside strings.
int nestingDepth(std::string_view text) {
    // For [{"a":"]"}] the quoted bracket is skipped and the result is 2. Bracket pairs are not
    // matched here; that is left to the parser.
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            // The flag covers just the character after a backslash: an escaped quote does not end
            // the string, but a quote after two backslashes does.
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }
        switch (c) {
            case '"': inString = true; break;
            case '[': case '{': deepest = std::max(deepest, ++depth); break;
            case ']': case '}': --depth; break;
            default: break;
        }
    }
    return deepest;
}

}  // namespace

namespace {

// Builds the value like Json::parse, but a failure becomes the typed error of
// JsonInput.h (the parser's own message quotes the text).
using TypedErrorDomParser = jsoninput::TypedErrors<nlohmann::detail::json_sax_dom_parser<Json>>;

// Checks the text as TypedErrorDomParser does, building nothing.
using TypedErrorAcceptor = jsoninput::TypedErrors<nlohmann::detail::json_sax_acceptor<Json>>;

// The text through parseJson's rules, each event given to `sax`.
template <class Sax>
void parseJsonInto(std::string_view text, Sax& sax) {
    // Comes before the parse, so a text nested too deep is refused before any tree is built.
    if (nestingDepth(text) > kMaxJsonDepth) throw JsonFormatError("<root>", "nesting too deep");
    // input is a view of repaired, which therefore has to live until the NUL scan is done.
    const jsoninput::RepairedJsonText repaired(text);
    const std::string_view input = repaired.view();
    Json::sax_parse(input.begin(), input.end(), &sax);
    // The parser takes a NUL byte for the end of the text: one that follows
    // the value (anywhere else it fails the parse) is text after the value.
    if (const void* nul = std::memchr(input.data(), '\0', input.size()); nul != nullptr)
        throw JsonSyntaxError(static_cast<std::size_t>(static_cast<const char*>(nul) - input.data()));
}

}  // namespace

QString toQString(std::string_view s) { return jsoninput::decodeUtf8(s); }

Json parseJson(std::string_view text) {
    Json result;
    // The builder writes into result during the parse; if that throws, the partial tree is
    // discarded.
    TypedErrorDomParser builder(result);
    parseJsonInto(text, builder);
    return result;
}

void checkJson(std::string_view text) {
    TypedErrorAcceptor acceptor;
    parseJsonInto(text, acceptor);
}

static bool deepEqualsImpl(const Json& a, const Json& b);

bool jsonDeepEquals(const Json& a, const Json& b) { return deepEqualsImpl(a, b); }

static bool deepEqualsImpl(const Json& a, const Json& b) {
    // Numbers come first because integers and floats have distinct types in the tree, so 1 and 1.0
    // would fail the type test below. If either side is a float, both are compared as doubles:
    // 9007199254740993 equals 9007199254740992.0.
    if (a.is_number() && b.is_number()) {
        if (a.is_number_float() || b.is_number_float()) return a.get<double>() == b.get<double>();
        return a == b;
    }
    if (a.type() != b.type()) return false;
    if (a.is_object()) {
        if (a.size() != b.size()) return false;
        // With equal sizes and unique keys, finding each key of a in b proves that the key sets
        // match, whatever the member order.
        for (auto it = a.begin(); it != a.end(); ++it) {
            auto other = b.find(it.key());
            if (other == b.end() || !deepEqualsImpl(it.value(), *other)) return false;
        }
        return true;
    }
    if (a.is_array()) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!deepEqualsImpl(a[i], b[i])) return false;
        return true;
    }
    return a == b;
}

std::size_t jsonDeepHash(const Json& value) {
    constexpr std::size_t kMix = 0x9e3779b97f4a7c15ULL;
    switch (value.type()) {
        case Json::value_t::object: {
            // Order-independent: sum of member hashes.
            std::size_t sum = 0x51ed27;
            // Each key is mixed with its own value before the addition, so swapping values between
            // keys changes the terms, while reordering members does not.
            for (auto it = value.begin(); it != value.end(); ++it) {
                std::size_t h = std::hash<std::string>{}(it.key());
                h ^= jsonDeepHash(it.value()) + kMix + (h << 6) + (h >> 2);
                sum += h;
            }
            return sum;
        }
        case Json::value_t::array: {
            std::size_t h = 0xa77a7;
            // h feeds back into each step, which makes the result depend on element order, unlike
            // the object case.
            for (const auto& v : value) h ^= jsonDeepHash(v) + kMix + (h << 6) + (h >> 2);
            return h;
        }
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float:
            // Integers are hashed as doubles so that 1 and 1.0, which jsonDeepEquals treats as
            // equal, hash alike. Distinct integers above 2^53 may collide, which a hash permits.
            return std::hash<double>{}(value.get<double>());
        default:
            return std::hash<std::string>{}(value.dump());
    }
}

namespace jsonread {

// The pointer refers into obj and is valid only while that tree is alive and unchanged. A
// non-object is reported as "<root>" even when obj is nested; calling object() first gives the
// error a better name.
const Json* member(const Json& obj, std::string_view key) {
    if (!obj.is_object()) throw JsonTypeError("<root>", "object", jsonTypeName(obj));
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return nullptr;
    return &*it;
}

const Json& object(const Json& value, std::string_view what) {
    if (!value.is_object()) throw JsonTypeError(std::string(what), "object", jsonTypeName(value));
    return value;
}

// Only absence is checked here: expected merely fills the message, and the caller still has to
// test the type of the result.
static const Json& required(const Json& obj, std::string_view key, std::string_view expected) {
    const Json* v = member(obj, key);
    if (!v) {
        // member reports missing and null the same way, so a second lookup picks the word for the
        // message.
        const bool present = obj.contains(key);
        throw JsonTypeError(std::string(key), expected, present ? "null" : "nothing");
    }
    return *v;
}

QString asString(const Json& value, std::string_view what) {
    if (!value.is_string()) throw JsonTypeError(std::string(what), "string", jsonTypeName(value));
    return toQString(value.get_ref<const std::string&>());
}

int64_t asStrictInt(const Json& value, std::string_view what) {
    // is_number_integer is true for unsigned values too, hence the second test. The parser stores
    // non-negative integers as unsigned, so a parsed -5 returns here and a parsed 5 below.
    if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<int64_t>();
    if (value.is_number_unsigned()) {
        // 9223372036854775807 passes; 9223372036854775808 is a valid unsigned value but does not
        // fit an int64.
        const auto u = value.get<uint64_t>();
        if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            throw JsonFormatError(std::string(what), "integer out of range");
        return static_cast<int64_t>(u);
    }
    throw JsonTypeError(std::string(what), "integer", jsonTypeName(value));
}

int64_t asTruncatingInt(const Json& value, std::string_view what) {
    // Integers must not pass through a double: 9007199254740993 would come back as
    // 9007199254740992.
    if (value.is_number_integer()) return asStrictInt(value, what);
    if (!value.is_number_float()) throw JsonTypeError(std::string(what), "number", jsonTypeName(value));
    // 3.9 gives 3 and -3.9 gives -3. Infinity and NaN pass through trunc unchanged and are caught
    // below, while -2^63 itself is accepted.
    const double d = std::trunc(value.get<double>());
    // 2^63 is exactly representable; anything at or above it does not fit.
    if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0)
        throw JsonFormatError(std::string(what), "number out of integer range");
    return static_cast<int64_t>(d);
}

QString requiredString(const Json& obj, std::string_view key) { return asString(required(obj, key, "string"), key); }
// Only a missing or null member gives nullopt; a value of another type still throws, as in the
// other optional readers.
std::optional<QString> optionalString(const Json& obj, std::string_view key) {
    const Json* v = member(obj, key);
    if (!v) return std::nullopt;
    return asString(*v, key);
}

bool requiredBool(const Json& obj, std::string_view key) {
    const Json& v = required(obj, key, "boolean");
    if (!v.is_boolean()) throw JsonTypeError(std::string(key), "boolean", jsonTypeName(v));
    return v.get<bool>();
}
std::optional<bool> optionalBool(const Json& obj, std::string_view key) {
    const Json* v = member(obj, key);
    if (!v) return std::nullopt;
    if (!v->is_boolean()) throw JsonTypeError(std::string(key), "boolean", jsonTypeName(*v));
    return v->get<bool>();
}

int64_t requiredStrictInt(const Json& obj, std::string_view key) {
    return asStrictInt(required(obj, key, "integer"), key);
}
std::optional<int64_t> optionalStrictInt(const Json& obj, std::string_view key) {
    const Json* v = member(obj, key);
    if (!v) return std::nullopt;
    return asStrictInt(*v, key);
}

int64_t requiredTruncatingInt(const Json& obj, std::string_view key) {
    return asTruncatingInt(required(obj, key, "number"), key);
}
std::optional<int64_t> optionalTruncatingInt(const Json& obj, std::string_view key) {
    const Json* v = member(obj, key);
    if (!v) return std::nullopt;
    return asTruncatingInt(*v, key);
}

// Integers are accepted and converted, so 3 reads as 3.0; beyond 2^53 they may be rounded.
double requiredNumber(const Json& obj, std::string_view key) {
    const Json& v = required(obj, key, "number");
    if (!v.is_number()) throw JsonTypeError(std::string(key), "number", jsonTypeName(v));
    return v.get<double>();
}

// Dates are read from the text's UTF-8 bytes: every character of a date is ASCII.
static DateTimeValue asDate(const Json& value, std::string_view key) {
    if (!value.is_string()) throw JsonTypeError(std::string(key), "string", jsonTypeName(value));
    auto date = DateTimeValue::fromIso8601(std::string_view(value.get_ref<const std::string&>()));
    if (!date) throw JsonFormatError(std::string(key), "invalid date");
    return *date;
}

DateTimeValue requiredDate(const Json& obj, std::string_view key) { return asDate(required(obj, key, "string"), key); }
std::optional<DateTimeValue> optionalDate(const Json& obj, std::string_view key) {
    const Json* v = member(obj, key);
    if (!v) return std::nullopt;
    return asDate(*v, key);
}

// The reference points into obj, so obj must outlive it.
const Json& requiredArray(const Json& obj, std::string_view key) {
    const Json& v = required(obj, key, "array");
    if (!v.is_array()) throw JsonTypeError(std::string(key), "array", jsonTypeName(v));
    return v;
}
// A null v is returned as is. The elements are not checked here; callers convert them one by one.
const Json* optionalArray(const Json& obj, std::string_view key) {
    const Json* v = member(obj, key);
    if (v && !v->is_array()) throw JsonTypeError(std::string(key), "array", jsonTypeName(*v));
    return v;
}
const Json& requiredObject(const Json& obj, std::string_view key) {
    const Json& v = required(obj, key, "object");
    if (!v.is_object()) throw JsonTypeError(std::string(key), "object", jsonTypeName(v));
    return v;
}
const Json* optionalObject(const Json& obj, std::string_view key) {
    const Json* v = member(obj, key);
    if (v && !v->is_object()) throw JsonTypeError(std::string(key), "object", jsonTypeName(*v));
    return v;
}

}  // namespace jsonread
