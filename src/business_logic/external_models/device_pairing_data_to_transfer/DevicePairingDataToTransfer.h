#pragma once

// What a new device takes from the pairing payload (a personal vault content's
// JSON text, decrypted with the vault's master password).

#include "business_logic/external_models/tessaryn_event/TessarynEvent.h"
#include "business_logic/services/foundation/Json.h"
#include "business_logic/services/helpers/EventListSerializer.h"

#include <QString>

#include <cstdint>
#include <map>
#include <string_view>

struct DevicePairingDataToTransfer {
    QString syncID;
    QString syncAuthCode;
    QString syncKey;
    EventList eventList;

    // "metadata" an object with the texts "syncID" (required, present),
    // "syncAuthCode" and "syncKey"; "eventList" an object whose every member
    // name is a decimal integer and every value an object, read with
    // TessarynEvent::fromJsonSafe. Any bad member refuses the whole payload
    // (JsonTypeError / JsonFormatError naming "eventList").
    static DevicePairingDataToTransfer fromJson(const Json& payload);
    static DevicePairingDataToTransfer fromJsonText(std::string_view text);

    // The two keys show as "***"; the events by their count.
    QString toString() const;
};
