/*
 * Reads one authorised device from the server's map, accepting both the newer and the older key
 * names, and writes it as text. An older key stands in only when the newer one is absent, and the
 * read fails if neither is there.
 */
#include "business_logic/external_models/pro_authorized_devices/ProAuthorizedDevice.h"

#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/services/foundation/TextForm.h"

ProAuthorizedDevice ProAuthorizedDevice::fromMap(const Json& map) {
    const Json& obj = jsonread::object(map, "ProAuthorizedDevice");
    ProAuthorizedDevice d;
    d.deviceName = jsonread::requiredString(obj, "deviceName");
    d.deviceId = jsonread::requiredString(obj, "deviceId");
    d.createdAt = jsonread::requiredDate(obj, "createdAt");
    d.deviceType = jsonread::optionalString(obj, "deviceType").value_or(QString());
    const auto osFamily = jsonread::optionalString(obj, "osFamily");
    // A record with deviceType "tablet" and no osFamily ends with "tablet" in both fields. The
    // required read runs only in the fallback, so deviceType may be missing when osFamily is
    // given.
    d.osFamily = osFamily ? *osFamily : jsonread::requiredString(obj, "deviceType");
    const auto osNameAndVersion = jsonread::optionalString(obj, "osNameAndVersion");
    d.osNameAndVersion = osNameAndVersion ? *osNameAndVersion : jsonread::requiredString(obj, "osVersion");
    d.installType = installTypeFromJson(jsonread::optionalString(obj, "installType"));
    d.appVersion = jsonread::requiredString(obj, "appVersion");
    return d;
}

QString ProAuthorizedDevice::toString() const {
    return TextForm(QStringLiteral("ProAuthorizedDevice"))
        .field("deviceName", deviceName)
        .field("deviceId", deviceId)
        .field("createdAt", createdAt)
        .field("deviceType", deviceType)
        .field("osFamily", osFamily)
        .field("osNameAndVersion", osNameAndVersion)
        .raw("installType", installTypeTextForm(installType))
        .field("appVersion", appVersion)
        .str();
}
