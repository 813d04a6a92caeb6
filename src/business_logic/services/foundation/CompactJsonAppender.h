#pragma once

// Appends JSON values as compact text to one string, byte for byte as
// compactJson() writes them, without the serializer's per-call setup: plain
// ASCII strings, integers, booleans and null are written directly; any other
// string (escapes, non-ASCII or invalid UTF-8) and floating-point numbers go
// through the library's serializer, created once on first need.
//
// The caller writes the punctuation between values with raw().

#include "business_logic/services/foundation/Json.h"

#include <memory>
#include <string>
#include <string_view>

class CompactJsonAppender {
public:
    explicit CompactJsonAppender(std::string& out);
    ~CompactJsonAppender();
    CompactJsonAppender(const CompactJsonAppender&) = delete;
    CompactJsonAppender& operator=(const CompactJsonAppender&) = delete;

    // Any value, as compactJson(value).
    void value(const Json& value);
    // A member's key and its colon, as compactJson() writes an object's key.
    void key(const std::string& key);
    // The same for a key known to need no escape (a key this version writes).
    void plainKey(std::string_view key) {
        m_out += '"';
        m_out += key;
        m_out += "\":";
    }
    void raw(char c) { m_out += c; }

    std::string& out() { return m_out; }

private:
    struct Serializer;
    void viaSerializer(const Json& value);
    void object(const Json& value);
    void array(const Json& value);

    std::string& m_out;
    std::unique_ptr<Serializer> m_serializer;
};
