#pragma once

// The synchronisation metadata of a personal vault, replaced as a whole when it
// changes (the with... functions give a changed copy). The authentication code
// and the sync key are secrets in the log text form.

#include "business_logic/services/foundation/Json.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

struct PersoVaultMetadata {
    // This device's index among the vault's devices; 1 for the device that created it.
    int64_t currentDeviceIndex = -1;
    // The vault's identifier on the personal server; absent until registered.
    std::optional<QString> syncID = QString();
    // The vault's authentication code towards the personal server.
    QString syncAuthCode;
    // Standard base64 of the key that encrypts every event sent or received.
    QString syncKey;
    // The element counter, incremented to mint each new identifier; -1 before the first.
    int64_t lastElementIndex = -1;

    // -1, "", "", "", -1 (syncID present and empty).
    static const PersoVaultMetadata& virgin();

    PersoVaultMetadata withCurrentDeviceIndex(int64_t value) const;
    PersoVaultMetadata withSyncID(std::optional<QString> value) const;
    PersoVaultMetadata withSyncAuthCode(QString value) const;
    PersoVaultMetadata withSyncKey(QString value) const;
    PersoVaultMetadata withLastElementIndex(int64_t value) const;

    // Keys by name, extra keys ignored: the two integers accept any JSON number
    // (cut toward zero), "syncID" a text or null (or absent), the two codes texts.
    static PersoVaultMetadata fromJson(const Json& object);
    // "currentDeviceIndex", "syncID" (null when absent), "syncAuthCode", "syncKey", "lastElementIndex".
    Json toJson() const;

    bool operator==(const PersoVaultMetadata&) const = default;
    std::size_t hash() const;
    QString toString() const;
};
