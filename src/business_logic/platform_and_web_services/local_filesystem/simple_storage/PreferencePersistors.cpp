/*
 * Turns typed preferences into calls on SimpleStorage: a getter builds its key, reads the stored
 * value and settles what an absent key means, while a setter hands over a value, or none to remove
 * the key. No state is kept here; the cached map, the lock and the file belong to SimpleStorage,
 * so a setter's task completes once the store has dealt with the change, and a failed write
 * reaches whoever awaits it. Boolean getters share boolOr. The unanswered Pro enrolments are the
 * one preference converted to and from JSON records here.
 */
#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/PreferencePersistors.h"

#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/PreferenceKeys.h"
#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/SimpleStorage.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/JsonRead.h"

#include <QStringList>

#include <algorithm>

namespace {

QString globalKey(const char* key) { return QString::fromLatin1(key); }
// Keys built here carry the prefix that deleteAllSettingsAssociatedWithVault matches, so a
// preference stored under one goes when its vault's settings are purged. Index 3 with HAS_PASSWORD
// gives VAULT_3_HAS_PASSWORD.
QString vaultKey(int64_t index, const char* name) {
    return SimpleStorage::buildKeyForVault(index, QString::fromLatin1(name));
}

// The key is taken by value so that it lives in the coroutine's frame while the read is suspended.
// The fallback stands in only for an absent key or a stored null: a stored false stays false even
// when fallback is true, and a stored value that is not a boolean raises JsonTypeError through the
// co_await.
QCoro::Task<bool> boolOr(QString key, bool fallback) {
    const std::optional<bool> stored = co_await SimpleStorage::get<bool>(std::move(key));
    co_return stored.value_or(fallback);
}

}  // namespace

QCoro::Task<bool> BrowserExtensionForceSafePersistor::get() {
    return boolOr(globalKey(PreferenceKeys::kBrowserExtensionForceSafePersistor), false);
}
QCoro::Task<> BrowserExtensionForceSafePersistor::set(bool value) {
    return SimpleStorage::set<bool>(globalKey(PreferenceKeys::kBrowserExtensionForceSafePersistor), value);
}
QCoro::Task<> BrowserExtensionForceSafePersistor::remove() {
    // None erases the key, whereas set(false) keeps it with the value false; get answers false in
    // both cases.
    return SimpleStorage::set<bool>(globalKey(PreferenceKeys::kBrowserExtensionForceSafePersistor), std::nullopt);
}

QCoro::Task<bool> JailbreakWarningPersistor::shouldNotShowJailbreakWarning() {
    return boolOr(globalKey(PreferenceKeys::kDoNotShowJailbreakWarningAgain), false);
}
QCoro::Task<> JailbreakWarningPersistor::stopShowingJailbreakWarning() {
    return SimpleStorage::set<bool>(globalKey(PreferenceKeys::kDoNotShowJailbreakWarningAgain), true);
}

QCoro::Task<bool> HasPasswordPersistor::hasPassword(int64_t index) {
    return boolOr(vaultKey(index, PreferenceKeys::kHasPassword), false);
}
QCoro::Task<> HasPasswordPersistor::setHasPassword(int64_t index, bool value) {
    return SimpleStorage::set<bool>(vaultKey(index, PreferenceKeys::kHasPassword), value);
}

QCoro::Task<bool> ShouldForceBackupUpdates::getForced(int64_t index) {
    return boolOr(vaultKey(index, PreferenceKeys::kHasForcedBackupUpdates), false);
}
QCoro::Task<> ShouldForceBackupUpdates::setForced(int64_t index) {
    return SimpleStorage::set<bool>(vaultKey(index, PreferenceKeys::kHasForcedBackupUpdates), true);
}
QCoro::Task<> ShouldForceBackupUpdates::clearForced(int64_t index) {
    // Stores false rather than erasing the key; getForced cannot tell the two apart.
    return SimpleStorage::set<bool>(vaultKey(index, PreferenceKeys::kHasForcedBackupUpdates), false);
}

QCoro::Task<bool> ProPasswordBackupsOwedPersistor::get(int64_t index) {
    return boolOr(vaultKey(index, PreferenceKeys::kProPasswordBackupsOwed), false);
}
QCoro::Task<> ProPasswordBackupsOwedPersistor::set(int64_t index, bool owed) {
    // The explicit optional gives both branches a common type. Passing owed directly would store a
    // false instead of removing the key.
    return SimpleStorage::set<bool>(vaultKey(index, PreferenceKeys::kProPasswordBackupsOwed),
                                    owed ? std::optional<bool>(true) : std::nullopt);
}

QCoro::Task<bool> ProShamirSharesOwedPersistor::get(int64_t index) {
    return boolOr(vaultKey(index, PreferenceKeys::kProShamirSharesOwed), false);
}
QCoro::Task<> ProShamirSharesOwedPersistor::set(int64_t index, bool owed) {
    return SimpleStorage::set<bool>(vaultKey(index, PreferenceKeys::kProShamirSharesOwed),
                                    owed ? std::optional<bool>(true) : std::nullopt);
}

QCoro::Task<std::vector<UnansweredProDeviceAccess>> UnansweredProDeviceAccessPersistor::get() {
    const std::optional<Json> stored =
        co_await SimpleStorage::get<Json>(globalKey(PreferenceKeys::kProUnansweredDeviceAccess));
    std::vector<UnansweredProDeviceAccess> entries;
    // get<Json> accepts any JSON value, so the shape is checked here: a stored value that is not a
    // list reads as an empty one instead of raising.
    if (!stored || !stored->is_array()) co_return entries;
    for (const Json& item : *stored) {
        // The try covers one item, so a bad record costs only itself: of three items whose second
        // lacks "email", the first and third are returned, in their stored order.
        try {
            UnansweredProDeviceAccess entry;
            entry.vaultIndex = jsonread::requiredStrictInt(item, "vaultIndex");
            entry.serverUrl = jsonread::requiredString(item, "serverUrl");
            entry.email = jsonread::requiredString(item, "email");
            entry.deviceId = jsonread::requiredString(item, "deviceId");
            // Reached only after all four fields have been read, so a half-filled entry never gets
            // into the result.
            entries.push_back(std::move(entry));
        } catch (const JsonError&) {
            // The message leaves out the entry's content, which can hold an email address and a
            // server URL.
            addLog(QStringLiteral("UnansweredProDeviceAccessPersistor: an entry that does not read is left out"));
        }
    }
    co_return entries;
}
// Replaces the whole stored list, so a caller adding or removing one entry must also pass those to
// be kept.
QCoro::Task<> UnansweredProDeviceAccessPersistor::set(std::vector<UnansweredProDeviceAccess> entries) {
    std::optional<Json> value;
    // With no entries, value stays none and the store erases the key instead of keeping an empty
    // list.
    if (!entries.empty()) {
        value = Json::array();
        for (const UnansweredProDeviceAccess& entry : entries) {
            Json item = Json::object();
            item["vaultIndex"] = entry.vaultIndex;
            item["serverUrl"] = entry.serverUrl.toStdString();
            item["email"] = entry.email.toStdString();
            item["deviceId"] = entry.deviceId.toStdString();
            value->push_back(std::move(item));
        }
    }
    co_await SimpleStorage::set<Json>(globalKey(PreferenceKeys::kProUnansweredDeviceAccess), std::move(value));
}

QCoro::Task<std::optional<int64_t>> LockDelayPersistor::getAutolockDelayInSeconds(int64_t index) {
    const std::optional<int64_t> seconds =
        co_await SimpleStorage::get<int64_t>(vaultKey(index, PreferenceKeys::kAutoLockDelayInSeconds));
    addLog(QStringLiteral("- getAutolockDelayInSeconds ") +
           (seconds ? QString::number(*seconds) : QStringLiteral("null")));
    // None is passed on as it is, so the caller can tell a user who made no choice from a stored
    // number, 0 included.
    co_return seconds;
}
QCoro::Task<> LockDelayPersistor::setAutolockDelayInSeconds(int64_t index, int64_t seconds) {
    return SimpleStorage::set<int64_t>(vaultKey(index, PreferenceKeys::kAutoLockDelayInSeconds), seconds);
}

QCoro::Task<std::optional<int64_t>> ServerMaxLockDelayPersistor::get(int64_t index) {
    return SimpleStorage::get<int64_t>(vaultKey(index, PreferenceKeys::kAutoLockDelayInSecondsServerMax));
}
QCoro::Task<> ServerMaxLockDelayPersistor::set(int64_t index, std::optional<int64_t> seconds) {
    // The optional goes straight through: a number is stored, none erases the key, and get then
    // returns none.
    return SimpleStorage::set<int64_t>(vaultKey(index, PreferenceKeys::kAutoLockDelayInSecondsServerMax), seconds);
}

QCoro::Task<std::optional<int64_t>> ServerDefaultLockDelayPersistor::get(int64_t index) {
    return SimpleStorage::get<int64_t>(vaultKey(index, PreferenceKeys::kAutoLockDelayInSecondsServerDefault));
}
QCoro::Task<> ServerDefaultLockDelayPersistor::set(int64_t index, std::optional<int64_t> seconds) {
    return SimpleStorage::set<int64_t>(vaultKey(index, PreferenceKeys::kAutoLockDelayInSecondsServerDefault),
                                       seconds);
}

QCoro::Task<QSet<QString>> FoldingStatePersistor::getFoldingState(int64_t index) {
    const std::optional<QStringList> folded =
        co_await SimpleStorage::get<QStringList>(vaultKey(index, PreferenceKeys::kFoldedFolders));
    if (!folded) co_return QSet<QString>();
    co_return QSet<QString>(folded->begin(), folded->end());
}
QCoro::Task<> FoldingStatePersistor::setFoldingState(int64_t index, QSet<QString> folded) {
    QStringList list(folded.begin(), folded.end());
    // A QSet has no defined iteration order. Sorting makes equal sets give the same JSON text,
    // whether "b" or "a" comes out first, which lets SimpleStorage skip the write when its file
    // already holds that text.
    std::sort(list.begin(), list.end());
    return SimpleStorage::set<QStringList>(vaultKey(index, PreferenceKeys::kFoldedFolders), std::move(list));
}

QCoro::Task<bool> LockWithSessionPersistor::getShouldAutolockWithSession(int64_t index) {
    // The fallback is true here, so only a stored false turns the locking off.
    return boolOr(vaultKey(index, PreferenceKeys::kAutolockWithSession), true);
}
QCoro::Task<> LockWithSessionPersistor::setShouldAutolockWithSession(int64_t index, bool value) {
    return SimpleStorage::set<bool>(vaultKey(index, PreferenceKeys::kAutolockWithSession), value);
}

QCoro::Task<bool> SecureClipboardPrefPersistor::isSecureClipboardActivated(int64_t index) {
    return boolOr(vaultKey(index, PreferenceKeys::kShouldUseSecureClipboard), true);
}
