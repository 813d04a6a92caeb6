#include "business_logic/external_models/device_sync_status/DeviceSyncStatusResponse.h"

#include "business_logic/external_models/perso_vault_events_response/PersoVaultEventsResponse.h"
#include "business_logic/external_models/record_hash/RecordHash.h"
#include "business_logic/services/foundation/JsonRead.h"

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
    return {response.deviceIndex, response.appVersion, response.createdAt, response.activeAt};
}

std::size_t std::hash<DeviceStatus>::operator()(const DeviceStatus& s) const {
    return recordhash::combine(s.deviceIndex, s.appVersion, s.createdAt, s.activeAt);
}
