#pragma once

// One device of a personal vault as the device list shows it.

#include "business_logic/external_models/perso_device_dto/DeviceDTO.h"
#include "business_logic/services/foundation/DateTimeValue.h"

#include <QString>

#include <cstdint>

struct PersoDeviceState {
    int64_t index = 0;  // the device's index in the vault
    QString name;
    QString appVersion;
    DateTimeValue creationDate;

    bool operator==(const PersoDeviceState&) const = default;

    // Field by field.
    static PersoDeviceState fromDTO(const DeviceDTO& dto);
    // "DeviceState(index: 1, name: …, appVersion: …, creationDate: …)".
    QString toString() const;
};
