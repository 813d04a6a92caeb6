#pragma once

// One large JSON text (an event log, a vault content) read with simdjson's
// On-Demand parser, so that its readers build records and events straight
// from the bytes instead of building a JSON tree first.
//
// The rules are those of parseJson (JsonInput.h), whatever parser a reader
// runs on: a text value keeps a leading byte-order mark, an unpaired surrogate
// escape reads as U+FFFD, integers read as nlohmann reads them (int64, uint64,
// else a double), a number beyond the range of a double is a JsonFormatError,
// nesting deeper than kMaxJsonDepth is a JsonFormatError, and malformed text
// is a JsonSyntaxError at a byte; no error quotes the text. Whatever fault the
// walk meets first, the error is the one parseJson gives for the whole text
// (checkJson), so one text has one error class whichever reader runs. simdjson only
// finds the structure: every scalar is checked here, so a reader must consume
// (read, build or validate) every value it meets, as parseJson would.
//
// Only the readers' sources include this header (simdjson is large).

#include "business_logic/services/foundation/Json.h"
#include "business_logic/services/foundation/JsonInput.h"
#include "business_logic/services/foundation/ShortTextTable.h"

#include <QString>

// As the library was built: every includer sees the same classes.
#ifndef SIMDJSON_THREADS_ENABLED
#define SIMDJSON_THREADS_ENABLED 1
#endif
#include <simdjson.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

class JsonOnDemand {
public:
    using Value = simdjson::ondemand::value;
    using Object = simdjson::ondemand::object;
    using Array = simdjson::ondemand::array;
    using Field = simdjson::ondemand::field;

    enum class Kind { Object, Array, String, Number, Boolean, Null };

    // Bytes simdjson may read past the end of a text given in place.
    static constexpr std::size_t kPadding = simdjson::SIMDJSON_PADDING;

    // A member name: its bytes between the quotes, escapes as written.
    struct Key {
        std::string_view raw;
        bool escaped = false;
        bool is(std::string_view plain) const { return !escaped && raw == plain; }
    };

    // A number as nlohmann holds it.
    using Number = std::variant<int64_t, uint64_t, double>;

    // Reads a copy of the text.
    explicit JsonOnDemand(std::string_view text);
    struct Borrowed {};
    // Reads a text that stays where it is, unchanged, while this object lives;
    // it is copied (then wiped) only when walked.
    JsonOnDemand(std::string_view text, Borrowed);
    struct InPlace {};
    // Reads the text where it is: the kPadding bytes after it must be readable
    // (their values do not matter) and stay so while this object lives.
    JsonOnDemand(std::string_view text, InPlace);

    JsonOnDemand(const JsonOnDemand&) = delete;
    JsonOnDemand& operator=(const JsonOnDemand&) = delete;
    ~JsonOnDemand();

    // The root, which must be an object (JsonTypeError at "<root>" otherwise,
    // once the whole text has passed a parser's checks).
    Object rootObject();
    // Raises JsonSyntaxError when anything but blanks follows the root.
    void finish();

    // The kind of a value, from its first byte (JsonSyntaxError when none fits).
    Kind kind(Value& value);
    // The name used in type errors ("object", "string", "integer", "number", ...).
    std::string_view typeName(Value& value);

    Key key(Field& field);
    // The member name's UTF-8 bytes, escapes decoded.
    std::string keyUtf8(const Key& key);
    QString keyText(const Key& key);

    // A string value's bytes between the quotes, escapes as written; the value
    // must be of Kind::String.
    std::string_view rawString(Value& value);
    // When the value is a string: its bytes between the quotes (as rawString
    // gives them) into raw, and true; otherwise false, the value not consumed.
    bool rawStringIf(Value& value, std::string_view& raw);
    // Decoded string values; the value must be of Kind::String.
    QString text(Value& value);
    // The decoded text of raw string bytes (as rawString gives them).
    QString textOf(std::string_view raw);
    // As text(), except that short values read before through this reader with
    // the same bytes may come back as the same shared text (one allocation for
    // a folder identifier or a login met thousands of times). Not for secrets:
    // a secret must never sit in this reader's table.
    QString sharedText(Value& value);
    // As sharedText, from bytes that rawString or rawStringIf gave.
    QString sharedTextOf(std::string_view raw);
    // The UTF-8 bytes of raw string bytes, escapes decoded, into out (cleared first).
    void utf8Of(std::string_view raw, std::string& out);

    // Number values (Kind::Number): JsonSyntaxError when malformed, JsonFormatError when beyond a double.
    Number number(Value& value);
    // Kind::Boolean / Kind::Null values, checked.
    bool boolean(Value& value);
    void null(Value& value);

    // Objects and arrays at a depth (the root object is at depth 1): JsonFormatError beyond kMaxJsonDepth.
    Object object(Value& value, int depth);
    Array array(Value& value, int depth);
    // Back to the first member (objects can be walked again).
    void rewind(Object& object);
    // The object's text from its opening brace to its closing one, found by
    // skipping over it without checking its values; the object is then back
    // at its first member, to be read.
    std::string_view skim(Object& object);

    // The whole value as a JSON tree, or checked and dropped.
    Json build(Value& value, int depth);
    Json buildObject(Object& object, int depth);
    void validate(Value& value, int depth);

    // Whether a member's name is exactly `plain` (a name without escapes or
    // quotes, shorter than kPadding), compared without finding the name's end.
    static bool keyIs(Field& field, std::string_view plain) {
        const char* const name = reinterpret_cast<const char*>(field.key().raw());
        return std::memcmp(name, plain.data(), plain.size()) == 0 && name[plain.size()] == '"';
    }
    // Where the walk stands in the text (for a reader's guess ahead; null when unknown).
    const char* here();
    // The end of the text.
    const char* textEnd() const { return m_text.data() + m_text.size(); }
    // The text (after a leading byte-order mark), and whether the kPadding
    // bytes after it are readable.
    std::string_view input() const { return m_text; }
    bool inputPadded() const { return m_padded; }

    // Calls visit(Field&, Value&) for each member in order (key(field) gives its
    // name); stops early when visit returns false.
    template <class Visit>
    void forEachMember(Object& object, Visit&& visit) {
        for (auto member : object) {
            Field field;
            check(std::move(member).get(field));
            if (!visit(field, field.value())) return;
        }
    }
    // Calls visit(Key, Value&) for each member in order; stops early when visit returns false.
    template <class Visit>
    void forEachField(Object& object, Visit&& visit) {
        for (auto member : object) {
            Field field;
            check(std::move(member).get(field));
            Key k = key(field);
            if (!visit(k, field.value())) return;
        }
    }
    // Calls visit(Value&) for each element in order; stops early when visit returns false.
    template <class Visit>
    void forEachElement(Array& array, Visit&& visit) {
        for (auto element : array) {
            Value value;
            check(std::move(element).get(value));
            if (!visit(value)) return;
        }
    }

    // Raises the typed error of a simdjson failure (JsonSyntaxError at the
    // current byte). Like every error of the walk, it gives way to the one
    // checkJson gives for the whole text.
    void check(simdjson::error_code error);
    [[noreturn]] void syntaxError(const char* at);
    [[noreturn]] void syntaxErrorHere();

private:
    // Raises the error checkJson gives for the text, or else walkError.
    [[noreturn]] void fail(std::exception_ptr walkError);
    [[noreturn]] void tooDeep();
    std::string_view token(Value& value);
    Number numberOf(std::string_view token);
    std::size_t offsetOf(const char* at) const;
    void skipByteOrderMark();
    // Runs the parser's first pass over the text, once, before the first walk.
    void start();

    // The thread's parser when no other reader of this thread holds it, else
    // one of this reader's own (see JsonOnDemand.cpp).
    class ParserLease {
    public:
        ParserLease();
        ~ParserLease();
        ParserLease(const ParserLease&) = delete;
        ParserLease& operator=(const ParserLease&) = delete;
        simdjson::ondemand::parser& parser() { return *m_parser; }

    private:
        std::unique_ptr<simdjson::ondemand::parser> m_own;
        simdjson::ondemand::parser* m_parser = nullptr;
    };

    ShortTextTable m_sharedTexts;

    simdjson::padded_string m_copy;
    std::string_view m_text;  // after a leading byte-order mark
    bool m_padded = true;     // the kPadding bytes after m_text are readable
    std::unique_ptr<ParserLease> m_lease;  // taken when the walk starts
    simdjson::ondemand::document m_document;
};
