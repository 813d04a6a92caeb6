#pragma once

// Every key of the settings store. Global keys are used as they are; the names
// of a vault's preferences go through SimpleStorage::buildKeyForVault
// ("VAULT_<index>_<name>").

namespace PreferenceKeys {

// ---- global ----
// Text: the proxy the user typed; absent: no manual proxy.
inline constexpr const char* kManualProxyConfig = "MANUAL_PROXY_CONFIG";
// Object {"port", "authorizedSessions": [...]}: the browser extensions' quick-mode sessions.
inline constexpr const char* kBrowserExtensionQuickModeCache = "BROWSER_EXTENSION_QUICK_MODE_CACHE";
// Boolean: the user chose the safe browser set-up while no Pro vault exists.
inline constexpr const char* kBrowserExtensionForceSafePersistor = "BROWSER_EXTENSION_FORCE_SAFE_PERSISTOR";
// Boolean: the warning about a modified system is not to be shown again.
inline constexpr const char* kDoNotShowJailbreakWarningAgain = "DO_NOT_SHOW_JAILBREAK_WARNING_AGAIN";
// List of {"vaultIndex", "serverUrl", "email", "deviceId"}: Pro enrolments whose
// access request got no answer that settles it (see UnansweredProDeviceAccessPersistor).
inline constexpr const char* kProUnansweredDeviceAccess = "PRO_UNANSWERED_DEVICE_ACCESS";

// ---- per vault (names) ----
// Boolean: the vault's master password was chosen by the user (false: the built-in default).
inline constexpr const char* kHasPassword = "HAS_PASSWORD";
// Boolean: the one-time forced update of the backups has been done.
inline constexpr const char* kHasForcedBackupUpdates = "HAS_FORCED_BACKUP_UPDATES";
// Boolean: a Pro vault's password backups are owed for the master password in force.
inline constexpr const char* kProPasswordBackupsOwed = "PRO_PASSWORD_BACKUPS_OWED";
// Boolean: a Pro vault's Shamir shares are owed for the master password in force.
inline constexpr const char* kProShamirSharesOwed = "PRO_SHAMIR_SHARES_OWED";
// Boolean: the vault is unlocked with biometry.
inline constexpr const char* kUsesBiometry = "USES_BIOMETRY";
// Integer: the auto-lock delay the user chose, in seconds.
inline constexpr const char* kAutoLockDelayInSeconds = "AUTO_LOCK_DELAY_IN_SECONDS";
// Integer: the longest delay the Pro server allows, in seconds.
inline constexpr const char* kAutoLockDelayInSecondsServerMax = "AUTO_LOCK_DELAY_IN_SECONDS_SERVER_MAX";
// Integer: the Pro server's default delay, in seconds.
inline constexpr const char* kAutoLockDelayInSecondsServerDefault = "AUTO_LOCK_DELAY_IN_SECONDS_SERVER_DEFAULT";
// List of texts: identifiers of the folders shown folded.
inline constexpr const char* kFoldedFolders = "FOLDED_FOLDERS";
// Boolean (default true): lock the vault when the desktop session locks.
inline constexpr const char* kAutolockWithSession = "AUTOLOCK_WITH_SESSION";
// Boolean (default true): copied secrets are cleared from the clipboard after a delay.
inline constexpr const char* kShouldUseSecureClipboard = "SHOULD_USE_SECURE_CLIPBOARD";

}  // namespace PreferenceKeys
