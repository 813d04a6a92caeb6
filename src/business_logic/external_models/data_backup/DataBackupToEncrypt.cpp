/*
 * Converts two kinds of backup record to and from JSON and prints them with their secret fields
 * masked. Reading checks for an object and then takes both texts, so a record is either complete
 * or not returned at all.
 */
#include "business_logic/external_models/data_backup/DataBackupToEncrypt.h"

#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/external_models/record_hash/RecordHash.h"
#include "business_logic/services/foundation/TextForm.h"

Json DataBackupToEncrypt::toJson() const {
    Json j = Json::object();
    j["syncKey"] = toStd(syncKey);
    j["authCode"] = toStd(authCode);
    return j;
}

DataBackupToEncrypt DataBackupToEncrypt::fromJson(const Json& object) {
    const Json& o = jsonread::object(object);
    // The values fill the struct by position. Both are QString, so exchanging them would compile
    // and store the key as the code; the same holds for DataBackupToRestore.
    return {jsonread::requiredString(o, "syncKey"), jsonread::requiredString(o, "authCode")};
}

QString DataBackupToEncrypt::toString() const {
    return TextForm(QStringLiteral("DataBackupToEncrypt")).secret("syncKey").secret("authCode").str();
}

Json DataBackupToRestore::toJson() const {
    Json j = Json::object();
    j["contactSyncID"] = toStd(contactSyncID);
    j["encryptedDataBackup"] = toStd(encryptedDataBackup);
    return j;
}

DataBackupToRestore DataBackupToRestore::fromJson(const Json& object) {
    const Json& o = jsonread::object(object);
    return {jsonread::requiredString(o, "contactSyncID"), jsonread::requiredString(o, "encryptedDataBackup")};
}

QString DataBackupToRestore::toString() const {
    return TextForm(QStringLiteral("DataBackupToRestore"))
        .field("contactSyncID", contactSyncID)
        .secret("encryptedDataBackup")
        .str();
}

// Uses the same two fields that equality compares, so equal records hash alike.
std::size_t std::hash<DataBackupToEncrypt>::operator()(const DataBackupToEncrypt& b) const {
    return recordhash::combine(b.syncKey, b.authCode);
}
