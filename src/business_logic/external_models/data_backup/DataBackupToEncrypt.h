#pragma once

// Data backups entrusted to a trusted contact: what the contact holds (the
// vault's synchronisation key and authentication code), and a contact's backup
// on its way back to that contact's new device.

#include "business_logic/services/foundation/Json.h"

#include <QString>

#include <cstddef>
#include <functional>

struct DataBackupToEncrypt {
    QString syncKey;
    QString authCode;

    bool operator==(const DataBackupToEncrypt&) const = default;

    // {"syncKey", "authCode"}.
    Json toJson() const;
    // Both keys required texts.
    static DataBackupToEncrypt fromJson(const Json& object);
    // Both fields are secrets and show as "***".
    QString toString() const;
};

template <>
struct std::hash<DataBackupToEncrypt> {
    std::size_t operator()(const DataBackupToEncrypt& value) const;
};

struct DataBackupToRestore {
    QString contactSyncID;        // the vault identifier of the contact whose backup it is
    QString encryptedDataBackup;  // JSON array of password-encrypted texts

    // {"contactSyncID", "encryptedDataBackup"}.
    Json toJson() const;
    // Both keys required texts.
    static DataBackupToRestore fromJson(const Json& object);
    // The encrypted backup shows as "***".
    QString toString() const;
};
