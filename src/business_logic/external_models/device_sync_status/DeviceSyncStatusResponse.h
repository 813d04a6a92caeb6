#pragma once

// The synchronisation status of one device of a vault: as the personal server
// keeps it, and as the screens show it.

#include "business_logic/services/foundation/DateTimeValue.h"
#include "business_logic/services/foundation/Json.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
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

    bool operator==(const DeviceStatus&) const = default;

    static DeviceStatus fromResponse(const DeviceSyncStatusResponse& response);
};

template <>
struct std::hash<DeviceStatus> {
    std::size_t operator()(const DeviceStatus& value) const;
};
