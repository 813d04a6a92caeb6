#pragma once

// One small persistor per preference of the settings store: each knows its key,
// its value type and its default (given when the key is absent). All are
// asynchronous and go through SimpleStorage; a stored value of the wrong JSON
// type makes the getter fail with JsonTypeError (the key is kept).

#include <QCoroTask>
#include <QSet>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// "BROWSER_EXTENSION_FORCE_SAFE_PERSISTOR", default false.
class BrowserExtensionForceSafePersistor {
public:
    static QCoro::Task<bool> get();
    static QCoro::Task<> set(bool value);
    static QCoro::Task<> remove();
};

// "DO_NOT_SHOW_JAILBREAK_WARNING_AGAIN", default false.
class JailbreakWarningPersistor {
public:
    static QCoro::Task<bool> shouldNotShowJailbreakWarning();
    // Stores true.
    static QCoro::Task<> stopShowingJailbreakWarning();
};

// "VAULT_<i>_HAS_PASSWORD", default false (the vault uses the built-in default password).
class HasPasswordPersistor {
public:
    static QCoro::Task<bool> hasPassword(int64_t index);
    static QCoro::Task<> setHasPassword(int64_t index, bool value);
};

// "VAULT_<i>_HAS_FORCED_BACKUP_UPDATES", default false: false while the
// contacts' backups of the vault are to be made again by a device
// synchronisation (once, until one goes through).
class ShouldForceBackupUpdates {
public:
    static QCoro::Task<bool> getForced(int64_t index);
    // Stores true.
    static QCoro::Task<> setForced(int64_t index);
    // Stores false: the contacts' backups are made again by the next device
    // synchronisation that can (after a change of master password whose own
    // renewal of them could not reach the server).
    static QCoro::Task<> clearForced(int64_t index);
};

// "VAULT_<i>_PRO_PASSWORD_BACKUPS_OWED", absent (false) unless a change of the
// Pro vault's master password was about to be uploaded and the copies of the
// password sealed for the user's devices have not been stored since. Never the
// password itself.
class ProPasswordBackupsOwedPersistor {
public:
    static QCoro::Task<bool> get(int64_t index);
    // true stores it; false removes the key.
    static QCoro::Task<> set(int64_t index, bool owed);
};

// "VAULT_<i>_PRO_SHAMIR_SHARES_OWED", absent (false) unless a change of the Pro
// vault's master password was about to be uploaded and the Shamir shares of
// the new password have not been stored since (nor has the company been found
// to have no Shamir configuration). Never the password itself.
class ProShamirSharesOwedPersistor {
public:
    static QCoro::Task<bool> get(int64_t index);
    // true stores it; false removes the key.
    static QCoro::Task<> set(int64_t index, bool owed);
};

// One Pro enrolment whose "request-device-access" was sent and got no answer
// that settles it (the program killed, the connection lost): the identity it
// sent, so that asking again sends the same one. Its two key pairs are the key
// files of vaultIndex.
struct UnansweredProDeviceAccess {
    int64_t vaultIndex = 0;
    QString serverUrl;  // as the vault list would store it
    QString email;      // lower case
    QString deviceId;
    bool operator==(const UnansweredProDeviceAccess&) const = default;
};

// "PRO_UNANSWERED_DEVICE_ACCESS": the list above, as JSON objects {"vaultIndex",
// "serverUrl", "email", "deviceId"}; absent when empty. An entry that does not
// read is left out (and dropped at the next write).
class UnansweredProDeviceAccessPersistor {
public:
    static QCoro::Task<std::vector<UnansweredProDeviceAccess>> get();
    // An empty list removes the key.
    static QCoro::Task<> set(std::vector<UnansweredProDeviceAccess> entries);
};

// "VAULT_<i>_AUTO_LOCK_DELAY_IN_SECONDS", absent when the user made no choice.
class LockDelayPersistor {
public:
    // Also logs "- getAutolockDelayInSeconds " and the value ("null" when absent).
    static QCoro::Task<std::optional<int64_t>> getAutolockDelayInSeconds(int64_t index);
    static QCoro::Task<> setAutolockDelayInSeconds(int64_t index, int64_t seconds);
};

// "VAULT_<i>_AUTO_LOCK_DELAY_IN_SECONDS_SERVER_MAX": the Pro server's longest delay; none removes it.
class ServerMaxLockDelayPersistor {
public:
    static QCoro::Task<std::optional<int64_t>> get(int64_t index);
    static QCoro::Task<> set(int64_t index, std::optional<int64_t> seconds);
};

// "VAULT_<i>_AUTO_LOCK_DELAY_IN_SECONDS_SERVER_DEFAULT": the Pro server's default delay; none removes it.
class ServerDefaultLockDelayPersistor {
public:
    static QCoro::Task<std::optional<int64_t>> get(int64_t index);
    static QCoro::Task<> set(int64_t index, std::optional<int64_t> seconds);
};

// "VAULT_<i>_FOLDED_FOLDERS": the folded folders' identifiers, stored as a
// JSON list (sorted); empty set when absent.
class FoldingStatePersistor {
public:
    static QCoro::Task<QSet<QString>> getFoldingState(int64_t index);
    static QCoro::Task<> setFoldingState(int64_t index, QSet<QString> folded);
};

// "VAULT_<i>_AUTOLOCK_WITH_SESSION": whether the vault locks when the desktop
// session locks; default true (a vault whose user made no choice locks).
class LockWithSessionPersistor {
public:
    static QCoro::Task<bool> getShouldAutolockWithSession(int64_t index);
    static QCoro::Task<> setShouldAutolockWithSession(int64_t index, bool value);
};

// "VAULT_<i>_SHOULD_USE_SECURE_CLIPBOARD", default true (nothing writes it yet).
class SecureClipboardPrefPersistor {
public:
    static QCoro::Task<bool> isSecureClipboardActivated(int64_t index);
};
