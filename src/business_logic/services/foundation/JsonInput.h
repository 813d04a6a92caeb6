#pragma once

// Rules for JSON text that comes from outside (files, servers, peers), shared by
// every reader whatever parser it runs on:
//  - a text value is decoded from UTF-8 keeping a leading byte-order mark: U+FEFF
//    at the start of a password or a note is a character like any other;
//  - an escaped UTF-16 surrogate without its other half ("\ud83d" alone, as
//    UTF-16 writers leave it when they cut a text inside an emoji) reads as
//    U+FFFD instead of making the whole text unreadable;
//  - a parser failure becomes a typed error that gives a byte position, never a
//    piece of the text: JsonSyntaxError for malformed JSON, a JsonFormatError
//    for a number beyond the range of a double.

#include "business_logic/services/foundation/JsonRead.h"

#include <QString>

#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

// Malformed JSON (the only failure a damaged file's repair may mend).
class JsonSyntaxError final : public JsonFormatError {
public:
    explicit JsonSyntaxError(std::size_t byte);
    // Bytes read when the parser gave up.
    std::size_t byte() const { return m_byte; }

private:
    std::size_t m_byte;
};

namespace jsoninput {

// UTF-8 to text; a leading byte-order mark stays as U+FEFF, a bad sequence
// becomes U+FFFD.
QString decodeUtf8(std::string_view utf8);

// The JSON text with every escaped surrogate that lacks its other half
// replaced by "\ufffd" (same length, so byte positions do not move), or
// nullopt when there is none (the text can be parsed as it is).
std::optional<std::string> withLoneSurrogatesReplaced(std::string_view jsonText);

// Raises JsonFormatError: a number too large for a double at that byte.
[[noreturn]] void throwNumberOutOfRange(std::size_t byte);

// Raises the typed error for a failure the JSON parser reported at byte
// (JsonSyntaxError, or the number error above); the parser's own message,
// which quotes the text, is dropped.
[[noreturn]] void throwParserFailure(const std::exception& parserError, std::size_t byte);

// The text a parser reads: the text itself, or its copy with lone surrogate
// escapes replaced (withLoneSurrogatesReplaced), wiped when it goes (the text
// may be a decrypted vault's or an export's).
class RepairedJsonText {
public:
    explicit RepairedJsonText(std::string_view text);
    ~RepairedJsonText();
    RepairedJsonText(const RepairedJsonText&) = delete;
    RepairedJsonText& operator=(const RepairedJsonText&) = delete;

    std::string_view view() const { return m_copy ? std::string_view(*m_copy) : m_text; }

private:
    std::string_view m_text;
    std::optional<std::string> m_copy;
};

// A handler of the JSON parser's events (Json::sax_parse) whose failures are
// the typed errors of throwParserFailure.
template <class Sax>
struct TypedErrors : Sax {
    using Sax::Sax;
    template <class Exception>
    bool parse_error(std::size_t position, const std::string&, const Exception& error) {
        throwParserFailure(error, position);
    }
};

}  // namespace jsoninput
