#pragma once

// One device of a personal vault, rebuilt from its "addDevice" event.

#include "business_logic/external_models/tessaryn_event/DeviceEvents.h"
#include "business_logic/services/foundation/DateTimeValue.h"

#include <QString>

#include <cstddef>
#include <functional>

#include <cstdint>

struct DeviceDTO {
    int64_t index = 0;
    QString name;
    QString appVersion;
    DateTimeValue creationDate;

    bool operator==(const DeviceDTO&) const = default;

    // The event's device index, name, app version and date.
    static DeviceDTO fromEvent(const DeviceAdditionEvent& event);
    QString toString() const;
};

template <>
struct std::hash<DeviceDTO> {
    std::size_t operator()(const DeviceDTO& value) const;
};
