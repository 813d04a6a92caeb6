#pragma once

// The Pro server's check of this user's public keys: whether the keys it holds
// equal the ones the device sent. Each key an optional boolean (absent: false).

#include "business_logic/services/foundation/Json.h"

#include <QString>

struct ProPublicKeysResponse {
    bool matchesSharingPublicKey = false;
    bool matchesSigningPublicKey = false;

    bool operator==(const ProPublicKeysResponse&) const = default;

    static ProPublicKeysResponse fromMap(const Json& map);
    QString toString() const;
};
