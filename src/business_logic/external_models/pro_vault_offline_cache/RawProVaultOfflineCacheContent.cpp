/*
 * Converts the content a device caches for a Pro vault to JSON text and back. Writing runs from
 * toJsonString through toJson, and reading from fromJsonString through fromJson, so a key added on
 * one side needs its match on the other.
 */
#include "business_logic/external_models/pro_vault_offline_cache/RawProVaultOfflineCacheContent.h"

#include "business_logic/services/foundation/JsonRead.h"

Json RawProVaultOfflineCacheContent::toJson() const {
    // Starting from an explicit array writes an empty list as [], where a default Json would be
    // null and fail requiredArray when read back.
    Json sharedVaultList = Json::array();
    for (const ProSharedVaultRemoteData& sharedVault : sharedVaults) sharedVaultList.push_back(sharedVault.toJson());
    Json json = Json::object();
    json["encryptedDataWithoutChallenge"] = toStd(encryptedDataWithoutChallenge);
    json["sharedVaults"] = std::move(sharedVaultList);
    json["lastUpdatedAt"] = toStd(lastUpdatedAt);
    json["allowedToExport"] = allowedToExport;
    return json;
}

QString RawProVaultOfflineCacheContent::toJsonString() const {
    return QString::fromStdString(compactJson(toJson()));
}

RawProVaultOfflineCacheContent RawProVaultOfflineCacheContent::fromJson(const Json& json) {
    const Json& o = jsonread::object(json, "RawProVaultOfflineCacheContent");
    RawProVaultOfflineCacheContent content;
    content.encryptedDataWithoutChallenge = jsonread::requiredString(o, "encryptedDataWithoutChallenge");
    const Json& sharedVaultList = jsonread::requiredArray(o, "sharedVaults");
    content.sharedVaults.reserve(sharedVaultList.size());
    for (const Json& sharedVault : sharedVaultList) {
        // An exception from one entry leaves the function, so a caller gets the whole content or
        // none of it.
        content.sharedVaults.push_back(ProSharedVaultRemoteData::fromJson(sharedVault));
    }
    content.lastUpdatedAt = jsonread::requiredString(o, "lastUpdatedAt");
    content.allowedToExport = jsonread::requiredBool(o, "allowedToExport");
    return content;
}

RawProVaultOfflineCacheContent RawProVaultOfflineCacheContent::fromJsonString(const QString& text) {
    // The string_view below points into this array, so it needs a name that keeps it alive during
    // parsing.
    const QByteArray utf8 = text.toUtf8();
    return fromJson(parseJson(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size()))));
}

QString RawProVaultOfflineCacheContent::toString() const {
    return QStringLiteral("RawProVaultOfflineCacheContent(encryptedDataWithoutChallenge: ***, sharedVaults: ") +
           QString::number(sharedVaults.size()) + QStringLiteral(", lastUpdatedAt: ") + lastUpdatedAt +
           QStringLiteral(", allowedToExport: ") + (allowedToExport ? QStringLiteral("true") : QStringLiteral("false")) +
           u')';
}
