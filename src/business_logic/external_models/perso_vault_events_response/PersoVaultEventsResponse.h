#pragma once

// The personal server's reply to an event fetch (a vault's or a shared vault's
// events). Strict readers: every key required, integers must be JSON integers.

#include "business_logic/services/foundation/Json.h"

#include <QString>

#include <cstdint>
#include <string_view>
#include <vector>

// One stored event: its index on the server and its encrypted JSON text.
struct ServerEventResponse {
    int64_t eventIndex = 0;
    QString encryptedData;

    // "eventIndex" integer, "encryptedData" text, "createdAt" a date (checked,
    // not kept). JsonTypeError / JsonFormatError.
    static ServerEventResponse fromMap(const Json& map);
    // The encrypted text shows as "***".
    QString toString() const;
};

struct PersoVaultEventsResponse {
    std::vector<ServerEventResponse> events;
    // Indexes that other devices of the vault reported missing.
    std::vector<int64_t> otherDevicesMissingEventIndices;

    // "events" array of event objects, "otherDevicesMissingEventIds" array of integers.
    static PersoVaultEventsResponse fromMap(const Json& map);
    // Decodes the text, which must hold a JSON object, then fromMap.
    static PersoVaultEventsResponse fromJson(std::string_view text);
    QString toString() const;
};

// A required array whose every element is a JSON integer (JsonTypeError otherwise).
std::vector<int64_t> readIntegerArray(const Json& object, std::string_view key);
