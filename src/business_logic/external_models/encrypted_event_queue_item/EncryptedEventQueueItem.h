#pragma once

// One queued event as uploaded to the personal server: its position in the
// queue snapshot that is sent (from 0) and its compact JSON text (toJsonSafe)
// encrypted under the vault's sync key as a formatK002 text. The server answers
// with the index it gave each tempId, to be matched against that same snapshot.

#include "business_logic/services/foundation/Json.h"

#include <QString>

#include <cstdint>

struct EncryptedEventQueueItem {
    int64_t tempId = 0;
    QString encryptedData;

    // "tempId", "encryptedData".
    Json toJson() const;
    bool operator==(const EncryptedEventQueueItem&) const = default;
};
