#include "business_logic/platform_and_web_services/platform/DeviceInformation.h"

#include <QSysInfo>

#include <mutex>
#include <optional>

namespace {

std::mutex g_deviceMutex;
DeviceNamesSource g_namesSource;
std::optional<DeviceMetadata> g_metadata;

DeviceNames systemDeviceNames() { return {QSysInfo::prettyProductName(), QSysInfo::machineHostName()}; }

}  // namespace

DeviceMetadata getDeviceMetadataWithCache() {
    std::lock_guard lock(g_deviceMutex);
    if (!g_metadata) {
        const DeviceNames names = g_namesSource ? g_namesSource() : systemDeviceNames();
        g_metadata = DeviceMetadata::forLinux(names.osPrettyName, names.hostName);
    }
    return *g_metadata;
}

void setDeviceNamesSource(DeviceNamesSource source) {
    std::lock_guard lock(g_deviceMutex);
    g_namesSource = std::move(source);
    g_metadata.reset();
}
