#pragma once

// A public and private key pair held as standard base64 texts.
// JSON form: {"public": <public key>, "private": <private key>}.

#include "business_logic/services/foundation/Json.h"

#include <QString>

struct Base64KeyPair {
    QString publicKey;
    QString privateKey;

    // Both keys required, both texts; JsonTypeError otherwise.
    static Base64KeyPair fromJson(const Json& json);
    Json toJson() const;

    bool operator==(const Base64KeyPair&) const = default;

    // Log form; the private key is never shown.
    QString toString() const;
};

size_t qHash(const Base64KeyPair& pair, size_t seed = 0) noexcept;
