#pragma once

// The formatK001 text, used with browser extensions that cannot use the
// libsodium formats. Under a 64-byte key (the AES key, then the HMAC key):
//
//     "formatK001-" + base64(tag) + base64(vector) + base64(cipher text)
//
// where the cipher text is AES-256-CBC with PKCS7 padding of the message's
// UTF-8 bytes under key bytes 0-31 with a fresh 16-byte vector, and the tag is
// HMAC-SHA256 under key bytes 32-63 over vector followed by cipher text. The
// three base64 fields (standard alphabet, "=" padding) follow each other with
// no separator, so a reader cuts them at fixed positions: 11-54 tag (44
// characters), 55-78 vector (24 characters), 79 to the end cipher text.
//
// Key halves and clear bytes only pass through guarded memory (SecretBuffer)
// and are wiped; neither ever reaches a log or an error message.

#include "tessaryn_core_platform_interface/DecryptionResult.h"

#include <QByteArrayView>
#include <QString>

class FormatK001 {
public:
    static constexpr qsizetype kKeyBytes = 64;
    static constexpr qsizetype kTagStart = 11;
    static constexpr qsizetype kVectorStart = 55;
    static constexpr qsizetype kCipherTextStart = 79;

    // The formatK001 text of message. A key that is not 64 bytes, or an empty
    // message, raises CryptoInputError with the message
    // "formatK001EncryptWithKey was given a key of length <bits> instead of 512."
    // or "formatK001EncryptWithKey was given an empty message to encrypt.".
    static QString encrypt(const QString& message, QByteArrayView key);

    // Reads a formatK001 text. A key that is not 64 bytes raises
    // CryptoInputError ("formatK001DecryptWithKey was given a key of length
    // <bits> instead of 512."). Everything else that is wrong with the text
    // gives DecryptionResult::error() and never a partial text: empty (the
    // log then gets "formatK001DecryptWithKey was given an empty encrypted
    // message."), shorter than 79 characters, a field that is not base64, a
    // vector that is not 16 bytes, a tag that does not match (checked in
    // constant time before anything is decrypted), bad padding, or clear
    // bytes that are not UTF-8. The first 11 characters are not examined.
    static DecryptionResult decrypt(const QString& text, QByteArrayView key);

    // Equal lengths and equal bytes; for equal lengths the time taken does not
    // depend on the bytes (every pair is compared, the differences ORed).
    static bool _secureCompare(QByteArrayView a, QByteArrayView b) noexcept;
};
