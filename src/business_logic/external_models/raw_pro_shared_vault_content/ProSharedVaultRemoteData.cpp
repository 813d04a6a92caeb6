/*
 * Converts one record of the Pro server or its offline cache between JSON and the struct, hashes
 * it and prints it. toJson writes the six keys fromJson looks for, and hash mixes the six fields
 * that the defaulted equality compares, so a field added to the struct has to be added in each of
 * these places.
 */
#include "business_logic/external_models/raw_pro_shared_vault_content/ProSharedVaultRemoteData.h"

#include "business_logic/services/foundation/JsonRead.h"

#include <QHash>

ProSharedVaultRemoteData ProSharedVaultRemoteData::fromJson(const Json& json)
{
    const Json& o = jsonread::object(json, "ProSharedVaultRemoteData");
    ProSharedVaultRemoteData data;
    data.id = jsonread::requiredStrictInt(o, "id");
    data.name = jsonread::requiredString(o, "name");
    data.accessLevel = AccessLevel::fromName(jsonread::optionalString(o, "accessLevel"));
    data.encryptedData = jsonread::requiredString(o, "encryptedData");
    data.encryptedKey = jsonread::requiredString(o, "encryptedKey");
    data.lastUpdatedAt = jsonread::requiredString(o, "lastUpdatedAt");
    return data;
}

Json ProSharedVaultRemoteData::toJson() const
{
    Json j = Json::object();
    j["id"] = id;
    j["name"] = name.toStdString();
    j["accessLevel"] = accessLevel.toString().toStdString();
    j["encryptedData"] = encryptedData.toStdString();
    j["encryptedKey"] = encryptedKey.toStdString();
    j["lastUpdatedAt"] = lastUpdatedAt.toStdString();
    return j;
}

std::size_t ProSharedVaultRemoteData::hash() const
{
    std::size_t seed = std::hash<std::int64_t>{}(id);
    // Each step also folds the running seed back in, so the order of the fields counts: swapping
    // the texts of encryptedData and encryptedKey normally gives another hash.
    const auto mix = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    mix(qHash(name));
    mix(std::hash<AccessLevel>{}(accessLevel));
    mix(qHash(encryptedData));
    mix(qHash(encryptedKey));
    mix(qHash(lastUpdatedAt));
    return seed;
}

QString ProSharedVaultRemoteData::toString() const
{
    // A fixed mark replaces both encrypted texts, so not even their length shows; the name is
    // printed as it is.
    return QStringLiteral("ProSharedVaultRemoteData(id: ") + QString::number(id) + QStringLiteral(", name: ") + name +
           QStringLiteral(", accessLevel: ") + accessLevel.toString() + QStringLiteral(", encryptedData: ***") +
           QStringLiteral(", encryptedKey: ***, lastUpdatedAt: ") + lastUpdatedAt + u')';
}
