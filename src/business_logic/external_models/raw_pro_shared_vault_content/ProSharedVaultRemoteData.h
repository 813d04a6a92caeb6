#pragma once

// A Pro shared vault as the Pro server hands it out, and as the offline cache
// keeps it: its number, name, the user's rights, the encrypted content and the
// encrypted key, and the server's version stamp.

#include "business_logic/external_models/access_level/AccessLevel.h"
#include "business_logic/services/foundation/Json.h"

#include <QString>

#include <cstddef>
#include <cstdint>

struct ProSharedVaultRemoteData {
    std::int64_t id = 0;
    QString name;
    AccessLevel accessLevel = BlindAccess;
    QString encryptedData;
    QString encryptedKey;
    QString lastUpdatedAt;

    // "id" a JSON integer; the four texts required; "accessLevel" text, null or
    // absent (blind unless "owner", "editor" or "reader").
    static ProSharedVaultRemoteData fromJson(const Json& json);
    Json toJson() const;

    bool operator==(const ProSharedVaultRemoteData&) const = default;
    std::size_t hash() const;
    // The encrypted texts are left out.
    QString toString() const;
};

template <>
struct std::hash<ProSharedVaultRemoteData> {
    std::size_t operator()(const ProSharedVaultRemoteData& value) const { return value.hash(); }
};
