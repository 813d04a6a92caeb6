#pragma once

// What the Pro device list shows: loading, an error, or the devices
// authorised on the current Pro vault.

#include "business_logic/external_models/pro_authorized_devices/ProAuthorizedDevice.h"

#include <variant>
#include <vector>

struct ProDevicesLoading {
    bool operator==(const ProDevicesLoading&) const = default;
};

struct ProDevicesError {
    bool operator==(const ProDevicesError&) const = default;
};

struct ProDevicesList {
    std::vector<ProAuthorizedDevice> devices;
    bool operator==(const ProDevicesList&) const = default;
};

using ProDevicesResult = std::variant<ProDevicesLoading, ProDevicesError, ProDevicesList>;
