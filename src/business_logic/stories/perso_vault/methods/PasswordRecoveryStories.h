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

    // Writes the vault file anew in one write: vaultData with the
    // "updateMasterPassword" of newPassword queued, under newPassword, and
    // newPassword under the key; then the has-password flag. The contacts'
    // backups are noted to be made again (ShouldForceBackupUpdates cleared,
    // before the file). Then unlocks the vault's orchestrator with
    // newPassword and synchronises it: the other devices learn the password
    // and the backups are made again now or by the next synchronisation that
    // reaches the server; a failure of that synchronisation is reported and
    // does not fail the recovery, whose password is in force.
    static QCoro::Task<> encryptDataWithNewPassword(int64_t vaultIndex, QString vaultData, QString passwordBackupKey,
                                                    QString newPassword);
};
