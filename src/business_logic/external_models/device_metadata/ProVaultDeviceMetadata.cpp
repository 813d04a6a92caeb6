/*
 * Builds, stores, reads back and hashes the device description kept with a Pro vault. A new vault
 * copies its values from the running device; later ones come from JSON, where the system name is
 * written under two keys and read from the first that supplies a text. Equality and hashing cover
 * the same four fields.
 */
#include "business_logic/external_models/device_metadata/ProVaultDeviceMetadata.h"

#include "business_logic/external_models/value_hash/ValueHash.h"
#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/services/foundation/TextForm.h"

// The install type is fixed here and device.installType is not consulted.
ProVaultDeviceMetadata ProVaultDeviceMetadata::forNewVault(const DeviceMetadata& device, const QString& appVersion) {
    return {device.deviceName, device.osNameAndVersion, appVersion, InstallType::store};
}

Json ProVaultDeviceMetadata::toMap() const {
    Json j = Json::object();
    j["deviceName"] = toStd(deviceName);
    j["osNameAndVersion"] = toStd(osNameAndVersion);
    // The repeated text lets a reader that knows only "osVersion" still find the system name.
    // fromJson prefers the other key, so a change to just this one would not be seen there.
    j["osVersion"] = toStd(osNameAndVersion);
    j["appVersion"] = toStd(appVersion);
    j["installType"] = toStd(installTypeName(installType));
    return j;
}

ProVaultDeviceMetadata ProVaultDeviceMetadata::fromJson(const Json& map) {
    const Json& o = jsonread::object(map);
    ProVaultDeviceMetadata m;
    m.deviceName = jsonread::requiredString(o, "deviceName");
    // The older key is read only when the newer one is absent or null.
    if (auto os = jsonread::optionalString(o, "osNameAndVersion")) m.osNameAndVersion = std::move(*os);
    else m.osNameAndVersion = jsonread::optionalString(o, "osVersion").value_or(QString());
    m.appVersion = jsonread::requiredString(o, "appVersion");
    m.installType = readInstallType(o, "installType");
    return m;
}

QString ProVaultDeviceMetadata::toString() const {
    return TextForm(QStringLiteral("ProVaultDeviceMetadata"))
        .field("deviceName", deviceName)
        .field("osNameAndVersion", osNameAndVersion)
        .field("appVersion", appVersion)
        .raw("installType", installTypeTextForm(installType))
        .str();
}

// A field added to the struct joins the defaulted equality by itself, but has to be mixed in here
// by hand to count in the hash.
std::size_t std::hash<ProVaultDeviceMetadata>::operator()(const ProVaultDeviceMetadata& m) const {
    std::size_t seed = 0xde71;
    hashMix(seed, hashOf(m.deviceName));
    hashMix(seed, hashOf(m.osNameAndVersion));
    hashMix(seed, hashOf(m.appVersion));
    hashMix(seed, static_cast<std::size_t>(m.installType));
    return seed;
}
