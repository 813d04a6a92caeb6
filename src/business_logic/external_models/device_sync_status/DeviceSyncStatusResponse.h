#pragma once

// The synchronisation status of one device of a vault: as the personal server
// keeps it, and as the screens show it.

#include "business_logic/services/foundation/DateTimeValue.h"
#include "business_logic/services/foundation/Json.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <vector>

struct DeviceSyncStatusResponse {
    int64_t deviceIndex = 0;
    QString appVersion;
    int64_t lastEventIndex = 0;
    std::vector<int64_t> missingEventIndices;
    DateTimeValue createdAt;
    DateTimeValue activeAt;

    // Every key required; integers must be JSON integers (12.0 is refused).
    static DeviceSyncStatusResponse fromMap(const Json& map);
};

struct DeviceStatus {
    int64_t deviceIndex = 0;
    QString appVersion;
    DateTimeValue createdAt;
    DateTimeValue activeAt;
    // Behind the most advanced device of the same answer and missing events.
    bool late = false;
    // Reserved for the device tiles; always false, left out of equality and hash.
    bool reservedFlag = false;

    bool operator==(const DeviceStatus& other) const {
        return deviceIndex == other.deviceIndex && appVersion == other.appVersion && createdAt == other.createdAt &&
               activeAt == other.activeAt && late == other.late;
    }

    // One status on its own: not late.
    static DeviceStatus fromResponse(const DeviceSyncStatusResponse& response);
    // The statuses of one answer, in its order: a device is late when its
    // "lastEventIndex" is below the highest of the answer and its
    // "missingEventIndices" is not empty. An empty answer has no highest index:
    // EmptyDeviceStatusListException.
    static std::vector<DeviceStatus> fromResponses(const std::vector<DeviceSyncStatusResponse>& responses);
};

// The server listed no device of the vault (not even this one).
class EmptyDeviceStatusListException : public std::runtime_error {
public:
    EmptyDeviceStatusListException() : std::runtime_error("The server listed no device of the vault.") {}
};

template <>
struct std::hash<DeviceStatus> {
    std::size_t operator()(const DeviceStatus& value) const;
};
