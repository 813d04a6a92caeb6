/*
 * Holds the identifier in one function-local string that init() fills, uuid() exposes by reference
 * and forget() empties.
 */
#include "business_logic/business_state/app_indicators/DeviceUUID.h"

#include "business_logic/business_state/UiThread.h"
#include "business_logic/platform_and_web_services/local_filesystem/DeviceUUIDPersistor.h"

#include <cstdio>

namespace {

QString& loadedDeviceUuid() {
    static QString uuid;
    return uuid;
}

}  // namespace

const QString& DeviceUUID::uuid() { return loadedDeviceUuid(); }

QCoro::Task<> DeviceUUID::init() {
    assertUiThread();
    // Emptiness is the mark of "not loaded", so after forget() the next call reads again.
    if (loadedDeviceUuid().isEmpty()) {
        QString read = co_await DeviceUUIDPersistor::get();
        // Assigned after the wait, so a failed read leaves the string empty.
        loadedDeviceUuid() = std::move(read);
    }
    const QByteArray line = QStringLiteral("DeviceUUID initialized: %1\n").arg(loadedDeviceUuid()).toUtf8();
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
    std::fflush(stdout);
}

void DeviceUUID::forget() { loadedDeviceUuid().clear(); }
