#pragma once

// Encoding helpers shared by the encrypted-text formats: strict standard base64
// (RFC 4648 alphabet, "=" padding required, nothing else accepted) and strict
// UTF-8. Failures raise CryptoInputError naming `what`, never the content.

#include "business_logic/services/foundation/SecretBuffer.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

namespace cryptotext {

// Standard base64 with padding.
QString encodeBase64(QByteArrayView bytes);
// The same appended to out, written in place (no intermediate copy).
void appendBase64(QString& out, QByteArrayView bytes);
// The same as ASCII bytes (the room already reserved in out is used, so a
// buffer kept from an earlier text takes it without a new allocation).
void appendBase64(QByteArray& out, QByteArrayView bytes);

// nullopt when text is not strict standard base64.
std::optional<QByteArray> tryDecodeBase64(QStringView text);

QByteArray decodeBase64(QStringView text, const char* what);

// Decodes straight into guarded memory (for keys given as base64).
SecretBuffer decodeBase64Secret(QStringView text, const char* what);

// UTF-8 bytes of a text; an unpaired surrogate becomes U+FFFD (as
// SecretBuffer::fromUtf8 writes it too).
QByteArray encodeUtf8(QStringView text);

// The bytes must be valid UTF-8 (no replacement of bad sequences); a leading
// byte-order mark is kept as U+FEFF.
QString decodeUtf8(QByteArrayView bytes, const char* what);

}  // namespace cryptotext
