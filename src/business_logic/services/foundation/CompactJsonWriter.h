#pragma once

// Appends compact JSON text (the form of every text that is encrypted, stored
// or sent) straight to a string, byte for byte as compactJson() writes the same
// values, so that large texts are written without building a tree.

#include "business_logic/services/foundation/Json.h"

#include <QStringView>

#include <cstdint>
#include <string>
#include <string_view>

namespace compactjson {

// A text as a JSON string, quotes included. Its UTF-8 form is the one toStd()
// gives (an unpaired surrogate becomes "?").
void appendString(std::string& out, QStringView text);
// The same without the quotes: a piece of a string written in several pieces
// (cut only before or after an ASCII character, so that no pair of surrogates
// is split).
void appendStringContent(std::string& out, QStringView text);
// UTF-8 bytes as a JSON string, quotes included (the bytes must be valid UTF-8).
void appendUtf8String(std::string& out, std::string_view utf8);
// "key": for a key that needs no escape (the keys this version writes).
inline void appendKey(std::string& out, std::string_view key) {
    out += '"';
    out += key;
    out += "\":";
}
void appendInt(std::string& out, int64_t value);
// Any value, as compactJson(value).
void appendJson(std::string& out, const Json& value);

}  // namespace compactjson
