/*
 * Converts the server's answer for a Pro vault between JSON and a typed record, and gives a text
 * form for output. Reading fills a local record key by key and hands each shared vault to its own
 * reader, so a failure anywhere returns nothing. The encrypted content passes through as opaque
 * text; toJson writes it in full, whereas toString does not print it.
 */
#include "business_logic/external_models/pro_data_response/ProDataResponse.h"

#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/services/foundation/TextForm.h"

#include <QStringList>

ProDataResponse ProDataResponse::fromMap(const Json& map) {
    const Json& obj = jsonread::object(map, "ProDataResponse");
    ProDataResponse r;
    r.encryptedData = jsonread::requiredString(obj, "encryptedData");
    r.lastUpdatedAt = jsonread::requiredString(obj, "lastUpdatedAt");
    const Json& vaults = jsonread::requiredArray(obj, "sharedVaults");
    r.sharedVaults.reserve(vaults.size());
    // Each entry is checked to be an object before its reader sees it, under the key of the array
    // that holds it.
    for (const Json& vault : vaults) r.sharedVaults.push_back(ProSharedVaultRemoteData::fromJson(jsonread::object(vault, "sharedVaults")));
    r.allowedToExport = jsonread::requiredBool(obj, "allowedToExport");
    r.allowedOffline = jsonread::requiredBool(obj, "allowedOffline");
    // An absent delay stays nullopt rather than 0, so a missing delay can be told from one of zero
    // seconds.
    r.defaultAutolockDelay = jsonread::optionalStrictInt(obj, "defaultAutolockDelay");
    r.maxAutolockDelay = jsonread::optionalStrictInt(obj, "maxAutolockDelay");
    r.needsPasswordBackup = jsonread::requiredBool(obj, "needsPasswordBackup");
    return r;
}

Json ProDataResponse::toJson() const {
    Json j = Json::object();
    j["encryptedData"] = encryptedData.toStdString();
    j["lastUpdatedAt"] = lastUpdatedAt.toStdString();
    Json vaults = Json::array();
    for (const ProSharedVaultRemoteData& vault : sharedVaults) vaults.push_back(vault.toJson());
    j["sharedVaults"] = std::move(vaults);
    j["allowedToExport"] = allowedToExport;
    j["allowedOffline"] = allowedOffline;
    // Leaving the key out lets fromMap read the delay back as absent.
    if (defaultAutolockDelay) j["defaultAutolockDelay"] = *defaultAutolockDelay;
    if (maxAutolockDelay) j["maxAutolockDelay"] = *maxAutolockDelay;
    j["needsPasswordBackup"] = needsPasswordBackup;
    return j;
}

QString ProDataResponse::toString() const {
    QStringList vaults;
    vaults.reserve(static_cast<qsizetype>(sharedVaults.size()));
    for (const ProSharedVaultRemoteData& vault : sharedVaults) vaults.append(vault.toString());
    return TextForm(QStringLiteral("ProDataResponse"))
        .secret("encryptedData")
        .field("lastUpdatedAt", lastUpdatedAt)
        .raw("sharedVaults", QLatin1Char('[') + vaults.join(QStringLiteral(", ")) + QLatin1Char(']'))
        .field("allowedToExport", allowedToExport)
        .field("allowedOffline", allowedOffline)
        .field("defaultAutolockDelay", defaultAutolockDelay)
        .field("maxAutolockDelay", maxAutolockDelay)
        .field("needsPasswordBackup", needsPasswordBackup)
        .str();
}
