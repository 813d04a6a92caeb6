#pragma once

// One shareholder of the user's own Shamir configuration.
// JSON: {"id", "sharingPublicKey", "signingPublicKey", "nbShares"}, all required.

#include "business_logic/services/foundation/Json.h"

#include <QString>

#include <cstdint>

struct ShamirHolderForEndUser {
    int64_t id = 0;
    QString sharingPublicKey;
    QString signingPublicKey;
    int64_t nbShares = 0;

    bool operator==(const ShamirHolderForEndUser&) const = default;

    static ShamirHolderForEndUser fromJson(const Json& map);
    Json toMap() const;
    QString toString() const;
};
