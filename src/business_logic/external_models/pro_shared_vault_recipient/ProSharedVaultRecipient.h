#pragma once

// Recipients of a Pro shared vault: those who hold it (with their access
// level) and those it can be given to (with the public key to seal it for).

#include "business_logic/external_models/access_level/AccessLevel.h"
#include "business_logic/services/foundation/Json.h"

#include <QString>

#include <cstdint>

struct ProSharedVaultRecipientWithEmail {
    int64_t id = 0;
    QString email;
    AccessLevel accessLevel = BlindAccess;

    bool operator==(const ProSharedVaultRecipientWithEmail&) const = default;

    // "id" integer and "email" text required; "accessLevel" an optional text,
    // absent or unknown names giving blind access.
    static ProSharedVaultRecipientWithEmail fromMap(const Json& map);
    QString toString() const;
};

struct ProSharedVaultRecipientWithPublicKey {
    int64_t id = 0;
    QString publicKey;

    bool operator==(const ProSharedVaultRecipientWithPublicKey&) const = default;

    static ProSharedVaultRecipientWithPublicKey fromMap(const Json& map);
    QString toString() const;
};
