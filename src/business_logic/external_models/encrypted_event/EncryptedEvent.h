#pragma once

// One event of a vault's log as sent to the personal server for devices that
// miss it: its server index and its compact JSON text (toJsonSafe) encrypted
// under the vault's sync key as a formatK002 text.

#include "business_logic/services/foundation/Json.h"

#include <QString>

#include <cstdint>

struct EncryptedEvent {
    int64_t eventIndex = 0;
    QString encryptedData;

    // "eventIndex", "encryptedData".
    Json toJson() const;
    bool operator==(const EncryptedEvent&) const = default;
};
