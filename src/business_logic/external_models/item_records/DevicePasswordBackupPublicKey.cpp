/*
 * Converts a device's backup public key between JSON and the record; both texts are required, and
 * both appear in the text form.
 */
#include "business_logic/external_models/item_records/DevicePasswordBackupPublicKey.h"

#include "business_logic/services/foundation/TextForm.h"

using namespace jsonread;

DevicePasswordBackupPublicKey DevicePasswordBackupPublicKey::fromJson(const Json& json) {
    const Json& o = object(json, "DevicePasswordBackupPublicKey");
    // Braced values are evaluated left to right and fill the members in declaration order. Both
    // are QString, so swapping them would still compile.
    return DevicePasswordBackupPublicKey{requiredString(o, "deviceId"), requiredString(o, "publicKey")};
}

Json DevicePasswordBackupPublicKey::toJson() const {
    Json j = itemrecord::objectWithCapacity(2);
    j["deviceId"] = itemrecord::text(deviceId);
    j["publicKey"] = itemrecord::text(publicKey);
    return j;
}

QString DevicePasswordBackupPublicKey::toString() const {
    return TextForm(QStringLiteral("DevicePasswordBackupPublicKey"))
        .field("deviceId", deviceId)
        .field("publicKey", publicKey)
        .str();
}
