/*
 * Builds the device description from two system texts plus fixed Linux values, and prints it. The
 * initialiser fills the fields by position, four of them QString, so its order must match the
 * declaration.
 */
#include "business_logic/external_models/device_metadata/DeviceMetadata.h"

#include "business_logic/services/foundation/TextForm.h"

DeviceMetadata DeviceMetadata::forLinux(const QString& osPrettyName, const QString& hostName) {
    return {QStringLiteral("linux"), osPrettyName, QStringLiteral("Linux"),
            hostName.isEmpty() ? QStringLiteral("Linux device") : hostName, InstallType::store};
}

QString DeviceMetadata::toString() const {
    return TextForm(QStringLiteral("DeviceMetadata"))
        .field("osFamily", osFamily)
        .field("osNameAndVersion", osNameAndVersion)
        .field("deviceType", deviceType)
        .field("deviceName", deviceName)
        .raw("installType", installTypeTextForm(installType))
        .str();
}
