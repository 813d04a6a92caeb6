#pragma once

// The metadata of the running device, computed once per run by the
// device-identity service; never stored as such.

#include "business_logic/external_models/install_type/InstallType.h"

#include <QString>

struct DeviceMetadata {
    QString osFamily;
    QString osNameAndVersion;
    QString deviceType;
    QString deviceName;
    InstallType installType = InstallType::store;

    bool operator==(const DeviceMetadata&) const = default;

    // This platform's values: "linux", the given system name, "Linux", the
    // host name or "Linux device" when it is empty, store.
    static DeviceMetadata forLinux(const QString& osPrettyName, const QString& hostName);
    QString toString() const;
};
