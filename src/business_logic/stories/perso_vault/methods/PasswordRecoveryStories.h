#pragma once

// A forgotten master password recovered with the password backup keys that
// trusted contacts send back: the key opens the vault file's second line (the
// master password under the key, formatK002), which opens the content; the
// content is then written again under a new password.

#include <QCoroTask>
#include <QString>

#include <cstdint>

// The clear content of a vault and the password backup key that opened it.
struct RecoveredPersoVaultData {
    QString vaultData;
    QString passwordBackupKey;

    // Both show as "***".
    QString toString() const;
};

class PasswordRecoveryStories {
public:
    // keys: a JSON list of base64 keys, or one key. Tries each on the vault
    // file's backup line, in order, and opens the content with the master
    // password the first working key gives. EmptyVaultDataException without
    // a vault file; DecryptionException at every other dead end.
    static QCoro::Task<RecoveredPersoVaultData> retrieveVaultDataFromPasswordBackupKey(int64_t vaultIndex,
                                                                                      QString keys);

    // Writes the vault file anew (vaultData under newPassword, newPassword
    // under the key), then sets the has-password flag, unlocks the vault's
    // orchestrator with newPassword and registers the password (the other
    // devices learn of it, the backups are made again, the vault syncs). A
    // failure after the write leaves the file under the new password.
    static QCoro::Task<> encryptDataWithNewPassword(int64_t vaultIndex, QString vaultData, QString passwordBackupKey,
                                                    QString newPassword);
};
