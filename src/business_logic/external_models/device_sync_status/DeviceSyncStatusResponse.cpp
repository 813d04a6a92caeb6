/*
 * Reads each device's entry of a server answer strictly from JSON and turns the entries into the
 * statuses shown on screen. Lateness is relative to the other devices, so only fromResponses,
 * which sees the whole answer, can set it. A status built by fromResponse alone keeps late at
 * false.
 */
#include "business_logic/external_models/device_sync_status/DeviceSyncStatusResponse.h"

#include "business_logic/external_models/perso_vault_events_response/PersoVaultEventsResponse.h"
#include "business_logic/external_models/record_hash/RecordHash.h"
#include "business_logic/services/foundation/JsonRead.h"

#include <algorithm>

DeviceSyncStatusResponse DeviceSyncStatusResponse::fromMap(const Json& map) {
    const Json& o = jsonread::object(map);
    DeviceSyncStatusResponse r;
    r.deviceIndex = jsonread::requiredStrictInt(o, "deviceIndex");
    r.appVersion = jsonread::requiredString(o, "appVersion");
    r.lastEventIndex = jsonread::requiredStrictInt(o, "lastEventIndex");
    r.missingEventIndices = readIntegerArray(o, "missingEventIndices");
    r.createdAt = jsonread::requiredDate(o, "createdAt");
    r.activeAt = jsonread::requiredDate(o, "activeAt");
    return r;
}

DeviceStatus DeviceStatus::fromResponse(const DeviceSyncStatusResponse& response) {
    // The values follow the declaration order of DeviceStatus; late and reservedFlag are not
    // listed and keep their defaults.
    return {response.deviceIndex, response.appVersion, response.createdAt, response.activeAt};
}

std::vector<DeviceStatus> DeviceStatus::fromResponses(const std::vector<DeviceSyncStatusResponse>& responses) {
    if (responses.empty()) throw EmptyDeviceStatusListException();
    // The empty check above must come first, because front() on an empty vector is undefined.
    int64_t highest = responses.front().lastEventIndex;
    for (const DeviceSyncStatusResponse& response : responses) highest = std::max(highest, response.lastEventIndex);
    std::vector<DeviceStatus> statuses;
    statuses.reserve(responses.size());
    for (const DeviceSyncStatusResponse& response : responses) {
        DeviceStatus status = fromResponse(response);
        // With last indices 10, 8 and 8 and missing lists {}, {9, 10} and {}, the highest is 10
        // and only the second device is late.
        status.late = response.lastEventIndex < highest && !response.missingEventIndices.empty();
        statuses.push_back(std::move(status));
    }
    return statuses;
}

std::size_t std::hash<DeviceStatus>::operator()(const DeviceStatus& s) const {
    return recordhash::combine(s.deviceIndex, s.appVersion, s.createdAt, s.activeAt, s.late);
}
