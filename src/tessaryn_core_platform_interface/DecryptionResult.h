#pragma once

// The outcome of a decryption: whether the authentication succeeded, and the
// clear text. Readers of the libsodium formats give a text only on success; the
// compatibility-format reader may give a text with a false flag, so callers
// always test the flag.

#include <QString>

#include <optional>

struct DecryptionResult {
    bool isSuccess = false;
    std::optional<QString> decryptedText;

    static DecryptionResult success(QString text) { return DecryptionResult{true, std::move(text)}; }
    static DecryptionResult error() { return DecryptionResult{}; }

    bool operator==(const DecryptionResult&) const = default;

    // Log form; the clear text is never shown.
    QString toString() const;
};

size_t qHash(const DecryptionResult& result, size_t seed = 0) noexcept;
