/*
 * Decodes key texts, opens password texts and seals text under a key, wiping the decoded key bytes
 * it held in ordinary memory. keyBytes does the decoding and key32Bytes adds the length rule on
 * top of it. Bad formats become an empty result in the readers, while sealing lets its failures
 * through.
 */
#include "business_logic/stories/perso_vault/methods/PersoVaultSecrets.h"

#include "business_logic/business_state/exceptions/CryptoExceptions.h"
#include "business_logic/services/Utf8.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"

#include <sodium.h>

#include <utility>

std::optional<SecretBuffer> PersoVaultSecrets::keyBytes(const QString& base64) {
    QByteArray decoded;
    try {
        decoded = safeBase64Decode(base64);
    } catch (const Base64FormatError&) {
        return std::nullopt;
    }
    SecretBuffer bytes = SecretBuffer::copyOf(decoded);
    // The decoded array is ordinary memory, so it is wiped as soon as the guarded copy holds the
    // bytes.
    sodium_memzero(decoded.data(), static_cast<std::size_t>(decoded.size()));
    return bytes;
}

std::optional<SecretBuffer> PersoVaultSecrets::key32Bytes(const QString& base64) {
    std::optional<SecretBuffer> bytes = keyBytes(base64);
    // A key text of 44 characters ending in one '=' decodes to 32 bytes and passes; one that
    // decodes to 16 or 33 bytes gives none.
    if (bytes && bytes->size() != 32) bytes.reset();
    return bytes;
}

QCoro::Task<std::optional<QString>> PersoVaultSecrets::openPasswordText(QString text, QString password) {
    std::optional<QString> clear;
    try {
        auto decrypting = TessarynCryptographyV2::decryptWithPassword(std::move(text), std::move(password));
        DecryptionResult result = co_await std::move(decrypting);
        // Both conditions are needed: a success without a text still gives none.
        if (result.isSuccess && result.decryptedText) clear = std::move(*result.decryptedText);
    } catch (const BadCryptoFormatException&) {
        // not a password text: like a wrong password
    }
    co_return clear;
}

QString PersoVaultSecrets::sealUnderBase64Key(const QString& text, const QString& base64Key) {
    // Decoded outside the try: if the base64 is bad, there is no key yet to wipe.
    QByteArray key = safeBase64Decode(base64Key);
    try {
        QString line = TessarynCryptographyV2::encryptWithSecretKey(text, key);
        sodium_memzero(key.data(), static_cast<std::size_t>(key.size()));
        return line;
    } catch (...) {
        // Encryption may throw before the wipe above is reached, so this path wipes the key as
        // well before passing the failure on.
        sodium_memzero(key.data(), static_cast<std::size_t>(key.size()));
        throw;
    }
}
