// The contacts' backups on the owner's side: the data backups (the vault's
// synchronisation key and code, encrypted once under each device's master
// password), the password backup key held by contacts, and their one-time
// forced update.

#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/external_models/data_backup/DataBackupToEncrypt.h"
#include "business_logic/platform_and_web_services/api/TessarynApi.h"
#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/PreferencePersistors.h"
#include "business_logic/services/Utf8.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/Json.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"
#include "business_logic/stories/perso_vault/methods/PersoVaultSecrets.h"

#include <sodium.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const QString kForcedBackupUpdateContext = QStringLiteral("PersoSynchroMethods._forceUpdateBackupsIfNeeded");

// A compact JSON text holding secrets, wiped once it became a QString.
QString dataBackupJsonText(const Json& value) {
    std::string text = compactJson(value);
    QString result = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    sodium_memzero(text.data(), text.size());
    return result;
}

}  // namespace

// Gathers what the server calls of the vault need. Callers take it before their first server call,
// so a locked vault or a missing or empty syncID throws with nothing sent.
PersoVaultServerAccess PersoVaultEngine::vaultServerAccess() const {
    if (!rawContent) throw VaultLockedException();
    const PersoVaultMetadata& metadata = rawContent->metadata;
    if (!metadata.syncID || metadata.syncID->isEmpty()) throw MissingVaultSyncIdException();
    return PersoVaultServerAccess{*metadata.syncID, metadata.syncAuthCode, metadata.currentDeviceIndex};
}

// The latest MasterPasswordUpdate of the device wins. The queue is walked after the list, so a
// queued change overrides a listed one: with "a" then "b" in eventList and "c" in eventQueue, the
// answer is "c". A device without an update, or a vault without rawContent, gives the default
// master password.
QString PersoVaultEngine::_retrievePasswordHForDevice(int64_t deviceIndex) const {
    const MasterPasswordUpdate* last = nullptr;
    const auto consider = [&](const TessarynEvent& event) {
        if (const auto* update = event.getIf<MasterPasswordUpdate>()) {
            if (update->deviceIndex == deviceIndex) last = update;
        }
    };
    if (rawContent) {
        for (const auto& entry : rawContent->eventList) consider(entry.second);
        for (const TessarynEvent& event : rawContent->eventQueue) consider(event);
    }
    return last ? last->masterPwd : defaultMasterPassword();
}

// For a device with no recorded update, the comparison is with the default master password, so a
// device still using that default counts as recorded. Without rawContent the answer is false.
bool PersoVaultEngine::_ownMasterPasswordUnrecorded() const {
    if (!rawContent) return false;
    const SecretBuffer recorded =
        SecretBuffer::fromUtf8(_retrievePasswordHForDevice(rawContent->metadata.currentDeviceIndex));
    return !masterPasswordBytes().constantTimeEquals(recorded);
}

// A repeated call adds nothing: _retrievePasswordHForDevice also finds the queued update, so the
// password then counts as recorded.
void PersoVaultEngine::_queueOwnMasterPasswordIfUnrecorded() {
    if (!_ownMasterPasswordUnrecorded()) return;
    RawPersoVaultContent& content = requireRawContent();
    content.eventQueue.push_back(
        MasterPasswordUpdate{content.metadata.currentDeviceIndex, masterPassword(), DateTimeValue::now()});
}

QCoro::Task<> PersoVaultEngine::_recordOwnMasterPasswordIfUnrecorded() {
    const auto self = shared_from_this();
    // The contacts as this device knows them (none before the list is built).
    if (!rawContent || !m_trustedContacts) co_return;
    const std::vector<TrustedContactCache>& contacts = *m_trustedContacts;
    const bool anyDataBackup = std::any_of(contacts.begin(), contacts.end(),
                                           [](const TrustedContactCache& contact) { return contact.hasMyDataBackup; });
    if (!anyDataBackup || !_ownMasterPasswordUnrecorded()) co_return;
    // Not recorded without its renewal: the next synchronisation tries again.
    try {
        // Clearing the flag lets _forceUpdateBackupsIfNeeded run again and renew the backups. It
        // has to come before the queued event: once the password counts as recorded, this method
        // returns early, so a flag still set at that point would leave the contacts with backups
        // made under the old password.
        auto noting = ShouldForceBackupUpdates::clearForced(m_description.index);
        co_await std::move(noting);
    } catch (...) {
        reportException(std::current_exception(), kForcedBackupUpdateContext);
        co_return;
    }
    // The vault can have been locked during the await, hence the second look at rawContent; the
    // queueing method also compares the password afresh.
    if (rawContent) _queueOwnMasterPasswordIfUnrecorded();
}

QStringList PersoVaultEngine::getDevicesHavingOtherMasterPassword() const {
    QStringList names;
    const PersoVaultStateUnlockedPtr state = unlockedState();
    if (!state || !rawContent) return names;
    const SecretBuffer& current = masterPasswordBytes();
    for (const DeviceDTO& device : state->devices) {
        if (!current.constantTimeEquals(SecretBuffer::fromUtf8(_retrievePasswordHForDevice(device.index)))) {
            names << device.name;
        }
    }
    return names;
}

// Builds a backup of two layers. Inside, the synchronisation key and code are encrypted once per
// distinct device password, so each of those passwords opens one element. Outside, the JSON array
// of these elements is sealed under the relationship key, the layer that contactBackupOpen removes
// on the contact's side.
QCoro::Task<> PersoVaultEngine::_createDataBackupWithContact(QString contactRelationshipId, QString relationshipKey) {
    const auto self = shared_from_this();
    const PersoVaultServerAccess access = vaultServerAccess();
    const PersoVaultStateUnlockedPtr state = unlockedState();
    if (!state) throw VaultLockedException();

    // One password per device, without repeats, in the device list's order.
    QStringList passwords;
    for (const DeviceDTO& device : state->devices) {
        const QString password = _retrievePasswordHForDevice(device.index);
        // Devices with the passwords p1, p1 and p2 give two elements, not three.
        if (!passwords.contains(password)) passwords << password;
    }
    // rawContent is present, as vaultServerAccess would have thrown otherwise. The reference is
    // last used before the first await, after which the content might have been replaced or
    // dropped.
    const PersoVaultMetadata& metadata = rawContent->metadata;
    const QString clearBackup = dataBackupJsonText(DataBackupToEncrypt{metadata.syncKey, metadata.syncAuthCode}.toJson());

    // Each derivation runs in the cryptography workers; all are started at once.
    std::vector<QCoro::Task<QString>> encryptions;
    encryptions.reserve(static_cast<std::size_t>(passwords.size()));
    for (const QString& password : passwords) {
        encryptions.push_back(TessarynCryptographyV2::encryptWithPassword(clearBackup, password, false));
    }
    Json elements = Json::array();
    // Awaited in the order they were started, so the elements follow the order of passwords
    // whichever finishes first. A failed encryption throws out of the method before the server is
    // given anything.
    for (QCoro::Task<QString>& encryption : encryptions) {
        const QString element = co_await std::move(encryption);
        elements.push_back(element.toStdString());
    }
    const QString sealed = PersoVaultSecrets::sealUnderBase64Key(QString::fromStdString(compactJson(elements)),
                                                          relationshipKey);

    auto entrusting = personalServerApi()->entrustContactWithDataBackups(access, contactRelationshipId, sealed);
    co_await std::move(entrusting);
}

// Adds no event: initMasterPasswordBackupWithTrustedContactRAW records the giving, while
// _forceUpdateBackupsIfNeeded only sends the key again to contacts already marked as holding it.
QCoro::Task<> PersoVaultEngine::forceRefreshPasswordBackupOnContactsSide(QString passwordBackupKey,
                                                                         QString contactRelationshipId,
                                                                         QString relationshipKey) {
    const auto self = shared_from_this();
    const PersoVaultServerAccess access = vaultServerAccess();
    Json message = Json::object();
    message["passwordBackupKey"] = passwordBackupKey.toStdString();
    message["T"] = "masterPasswordBackup";
    const QString sealed = PersoVaultSecrets::sealUnderBase64Key(dataBackupJsonText(message), relationshipKey);
    auto sending = personalServerApi()->sendMessageToTrustedContact(access, contactRelationshipId, sealed);
    co_await std::move(sending);
}

QCoro::Task<> PersoVaultEngine::_forceUpdateBackupsIfNeeded() {
    const auto self = shared_from_this();
    const int64_t index = m_description.index;
    try {
        auto asking = ShouldForceBackupUpdates::getForced(index);
        if (co_await std::move(asking)) co_return;

        const QString backupKey = _getLastPasswordBackupKey();
        // The master password is sealed under the same key that the contacts receive below: a key
        // handed back by a contact has to open this text for the password to be recovered.
        setEncryptedMasterPasswordBackup(PersoVaultSecrets::sealUnderBase64Key(masterPassword(), backupKey));

        // A copy, since the loops await and the engine's own list can change meanwhile.
        const std::vector<TrustedContactCache> contacts = trustedContacts();
        for (const TrustedContactCache& contact : contacts) {
            if (!contact.hasMyMasterPasswordBackup) continue;
            auto refreshing = forceRefreshPasswordBackupOnContactsSide(backupKey, contact.id, contact.secretKey);
            co_await std::move(refreshing);
        }
        for (const TrustedContactCache& contact : contacts) {
            if (!contact.hasMyDataBackup) continue;
            auto backing = _createDataBackupWithContact(contact.id, contact.secretKey);
            co_await std::move(backing);
        }

        // Set only after both loops. With three contacts and a failure at the second, the flag
        // stays unset, the exception is reported without reaching the caller, and the next call
        // repeats the whole pass, first contact included.
        auto marking = ShouldForceBackupUpdates::setForced(index);
        co_await std::move(marking);
    } catch (...) {
        reportException(std::current_exception(), kForcedBackupUpdateContext);
    }
}
