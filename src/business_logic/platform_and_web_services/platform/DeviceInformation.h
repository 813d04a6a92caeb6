#pragma once

// This device's description for the Pro servers and support requests: built
// from the system's names at the first call of the run and kept.

#include "business_logic/external_models/device_metadata/DeviceMetadata.h"

#include <QString>

#include <functional>

// The system's names the metadata is built from.
struct DeviceNames {
    // The distribution's pretty name (os-release PRETTY_NAME).
    QString osPrettyName;
    QString hostName;
};
using DeviceNamesSource = std::function<DeviceNames()>;

// "linux", the pretty system name, "Linux", the host name ("Linux device"
// when it is empty), store. Thread-safe.
DeviceMetadata getDeviceMetadataWithCache();

// Replaces where the names come from (an empty function: the system) and
// forgets the kept metadata. For tests.
void setDeviceNamesSource(DeviceNamesSource source);
