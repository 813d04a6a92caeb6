#pragma once

// What this device last reported to a Pro server about itself, stored with the
// Pro vault. Compares by value.
//
// JSON: {"deviceName", "osNameAndVersion", "osVersion", "appVersion",
// "installType"}; "osVersion" repeats osNameAndVersion under its older key.

#include "business_logic/external_models/device_metadata/DeviceMetadata.h"
#include "business_logic/external_models/install_type/InstallType.h"
#include "business_logic/services/foundation/Json.h"

#include <QString>

#include <cstddef>

struct ProVaultDeviceMetadata {
    QString deviceName;
    QString osNameAndVersion;  // may be empty
    QString appVersion;
    InstallType installType = InstallType::store;

    bool operator==(const ProVaultDeviceMetadata&) const = default;

    // A new Pro vault's metadata: the running device's name and system, the
    // running application's version, installed from the store.
    static ProVaultDeviceMetadata forNewVault(const DeviceMetadata& device, const QString& appVersion);

    Json toMap() const;
    // "deviceName" and "appVersion" required texts; "osNameAndVersion", else
    // "osVersion", else the empty text; "installType" through installTypeFromJson.
    static ProVaultDeviceMetadata fromJson(const Json& map);
    QString toString() const;
};

template <>
struct std::hash<ProVaultDeviceMetadata> {
    std::size_t operator()(const ProVaultDeviceMetadata& m) const;
};
