#pragma once

// One device authorised on the user's Pro vault, as the Pro server lists them.
// Older servers send "deviceType" in place of "osFamily" and "osVersion" in
// place of "osNameAndVersion".

#include "business_logic/external_models/install_type/InstallType.h"
#include "business_logic/services/foundation/DateTimeValue.h"
#include "business_logic/services/foundation/Json.h"

#include <QString>

#include <optional>

struct ProAuthorizedDevice {
    QString deviceName;
    QString deviceId;
    DateTimeValue createdAt;
    QString deviceType;
    QString osFamily;
    QString osNameAndVersion;
    InstallType installType = InstallType::store;
    QString appVersion;

    bool operator==(const ProAuthorizedDevice&) const = default;

    static ProAuthorizedDevice fromMap(const Json& map);
    QString toString() const;
};
