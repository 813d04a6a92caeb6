#pragma once

// UTF-8 byte conversions and a tolerant base64 decoder.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <stdexcept>
#include <vector>

// The UTF-8 bytes of text; an unpaired surrogate becomes U+FFFD (EF BF BD).
std::vector<uint8_t> utf8EncodedUnsignedBytes(const QString& text);

// The same bytes as signed values (-128 to 127): the password input of the
// password-hashing calls.
std::vector<int8_t> utf8EncodedSignedBytes(const QString& text);

// Raised by safeBase64Decode; the message never quotes the text.
class Base64FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Drops every character outside "A-Z", "a-z", "0-9", "/", "+" and "=" (white
// space, line feeds, stray characters), then decodes standard base64. A length
// that is not a multiple of four or misplaced padding raises Base64FormatError.
QByteArray safeBase64Decode(const QString& text);
