/*
 * Writes the sealed password and its device identifier in full as a JSON object, and as text with
 * the password masked; there is no reader for the way back.
 */
#include "business_logic/external_models/pro_password_backup/ProPasswordBackup.h"

#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/services/foundation/TextForm.h"

Json ProPasswordBackup::toJson() const {
    Json out = Json::object();
    out["encryptedPassword"] = toStd(encryptedPassword);
    out["deviceId"] = toStd(deviceId);
    return out;
}

QString ProPasswordBackup::toString() const {
    return TextForm(QStringLiteral("ProPasswordBackup")).secret("encryptedPassword").field("deviceId", deviceId).str();
}
