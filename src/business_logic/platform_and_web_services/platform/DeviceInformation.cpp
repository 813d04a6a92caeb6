/*
 * Builds the device metadata on the first request and keeps it in a global, which one mutex guards
 * together with the source of the names. Replacing the source clears the kept value, so the next
 * request rebuilds it.
 */
#include "business_logic/platform_and_web_services/platform/DeviceInformation.h"

#include <QSysInfo>

#include <mutex>
#include <optional>

namespace {

std::mutex g_deviceMutex;
DeviceNamesSource g_deviceNamesSource;
std::optional<DeviceMetadata> g_deviceMetadata;

DeviceNames systemDeviceNames() { return {QSysInfo::prettyProductName(), QSysInfo::machineHostName()}; }

}  // namespace

DeviceMetadata getDeviceMetadataWithCache() {
    std::lock_guard lock(g_deviceMutex);
    if (!g_deviceMetadata) {
        // Runs with the mutex held, so a source must not call back into these functions.
        const DeviceNames names = g_deviceNamesSource ? g_deviceNamesSource() : systemDeviceNames();
        g_deviceMetadata = DeviceMetadata::forLinux(names.osPrettyName, names.hostName);
    }
    return *g_deviceMetadata;
}

void setDeviceNamesSource(DeviceNamesSource source) {
    std::lock_guard lock(g_deviceMutex);
    g_deviceNamesSource = std::move(source);
    g_deviceMetadata.reset();
}
