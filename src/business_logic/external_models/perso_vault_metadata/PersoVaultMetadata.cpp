/*
 * Holds a vault's synchronisation state as a value: the with functions copy the whole record,
 * change one field and leave the original alone, while toJson and fromJson store and restore it.
 * Equality and hash cover all five fields, so two records differing only in a secret are still
 * unequal, though their text forms look the same.
 */
#include "business_logic/external_models/perso_vault_metadata/PersoVaultMetadata.h"

#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/services/foundation/TextForm.h"

#include <QHash>

#include <functional>

// Built once on first use and shared by reference for the life of the program; callers change it
// only through copies.
const PersoVaultMetadata& PersoVaultMetadata::virgin() {
    static const PersoVaultMetadata metadata{};
    return metadata;
}

PersoVaultMetadata PersoVaultMetadata::withCurrentDeviceIndex(int64_t value) const {
    PersoVaultMetadata copy = *this;
    copy.currentDeviceIndex = value;
    return copy;
}
// Passing nullopt makes the identifier absent, which is distinct from an empty text.
PersoVaultMetadata PersoVaultMetadata::withSyncID(std::optional<QString> value) const {
    PersoVaultMetadata copy = *this;
    copy.syncID = std::move(value);
    return copy;
}
PersoVaultMetadata PersoVaultMetadata::withSyncAuthCode(QString value) const {
    PersoVaultMetadata copy = *this;
    copy.syncAuthCode = std::move(value);
    return copy;
}
PersoVaultMetadata PersoVaultMetadata::withSyncKey(QString value) const {
    PersoVaultMetadata copy = *this;
    copy.syncKey = std::move(value);
    return copy;
}
PersoVaultMetadata PersoVaultMetadata::withLastElementIndex(int64_t value) const {
    PersoVaultMetadata copy = *this;
    copy.lastElementIndex = value;
    return copy;
}

PersoVaultMetadata PersoVaultMetadata::fromJson(const Json& object) {
    jsonread::object(object, "metadata");
    PersoVaultMetadata metadata;
    // A fraction is cut, so 3.9 is read as 3 and -1.5 as -1.
    metadata.currentDeviceIndex = jsonread::requiredTruncatingInt(object, "currentDeviceIndex");
    // Replaces the default empty text with absent when the key is null or missing, matching the
    // null that toJson writes.
    metadata.syncID = jsonread::optionalString(object, "syncID");
    metadata.syncAuthCode = jsonread::requiredString(object, "syncAuthCode");
    metadata.syncKey = jsonread::requiredString(object, "syncKey");
    metadata.lastElementIndex = jsonread::requiredTruncatingInt(object, "lastElementIndex");
    return metadata;
}

Json PersoVaultMetadata::toJson() const {
    Json object = Json::object();
    object["currentDeviceIndex"] = currentDeviceIndex;
    object["syncID"] = syncID ? Json(toStd(*syncID)) : Json(nullptr);
    object["syncAuthCode"] = toStd(syncAuthCode);
    object["syncKey"] = toStd(syncKey);
    object["lastElementIndex"] = lastElementIndex;
    return object;
}

std::size_t PersoVaultMetadata::hash() const {
    std::size_t seed = std::hash<int64_t>{}(currentDeviceIndex);
    auto combine = [&seed](std::size_t h) { seed ^= h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    // Adding 1 keeps a present text whose hash is 0 apart from an absent one, which contributes 0.
    combine(syncID ? qHash(*syncID) + 1 : 0);
    combine(qHash(syncAuthCode));
    combine(qHash(syncKey));
    combine(std::hash<int64_t>{}(lastElementIndex));
    return seed;
}

QString PersoVaultMetadata::toString() const {
    return TextForm(QStringLiteral("PersoVaultMetadata"))
        .field("currentDeviceIndex", currentDeviceIndex)
        .field("syncID", syncID)
        .secret("syncAuthCode")
        .secret("syncKey")
        .field("lastElementIndex", lastElementIndex)
        .str();
}
