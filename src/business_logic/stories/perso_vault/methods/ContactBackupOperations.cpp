// The backups a personal vault entrusts to its trusted contacts (giving and
// withdrawing them) and, on the contact's side, the one-time recovery codes
// that hand them back to their owner.

#include "business_logic/business_state/exceptions/BackupExceptions.h"
#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/external_models/data_backup/DataBackupToEncrypt.h"
#include "business_logic/platform_and_web_services/api/TessarynApi.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "business_logic/services/foundation/Json.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"
#include "business_logic/stories/perso_vault/methods/PersoVaultSecrets.h"

#include <sodium.h>

#include <exception>
#include <optional>
#include <string>
#include <utility>

namespace {

// {"T": kind}: the compact text of a message without other keys.
QString contactBackupBareMessage(const char* kind) { return QString::fromStdString(compactJson(Json{{"T", kind}})); }

// The backup text decrypted under the relationship key, when it is a JSON
// array of texts (what a data backup is); none otherwise.
std::optional<QString> contactBackupOpen(const QString& backup, const QString& base64Key) {
    // An unusable key, a failed decryption, text of another shape and a thrown error all give
    // none, so the caller has one outcome to handle and turns it into CannotDecryptBackupData.
    std::optional<SecretBuffer> key = PersoVaultSecrets::key32Bytes(base64Key);
    if (!key) return std::nullopt;
    try {
        const DecryptionResult result = TessarynCryptographyV2::decryptWithSecretKey(backup, key->view());
        if (!result.isSuccess || !result.decryptedText) return std::nullopt;
        const Json elements = parseJson(result.decryptedText->toStdString());
        if (!elements.is_array()) return std::nullopt;
        for (const Json& element : elements) {
            // One element that is not a text refuses the whole array: ["a", "b"] passes and ["a",
            // 1] gives none. An empty array passes, because the loop finds nothing to refuse.
            if (!element.is_string()) return std::nullopt;
        }
        // The decrypted text goes back as it was, not rebuilt from the parsed array, which served
        // for the check alone.
        return *result.decryptedText;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

// Gives the contact a data backup in three steps: the sealed backup goes to the server, a message
// tells the contact, and the event is added. The synchronisation is left to
// initDataBackupWithTrustedContact, which wraps this method.
QCoro::Task<> PersoVaultEngine::initDataBackupWithTrustedContactRAW(QString contactRelationshipId) {
    // Holds the engine while the coroutine is suspended; without it, the last outside owner could
    // destroy the engine between two awaits.
    const auto self = shared_from_this();
    const TrustedContactCache contact = requireTrustedContact(contactRelationshipId);
    auto backing = _createDataBackupWithContact(contact.id, contact.secretKey);
    co_await std::move(backing);
    auto sending = sendTrustedContactMessage(contact, contactBackupBareMessage("dataBackup"));
    co_await std::move(sending);
    // Added last: if the server call or the message throws, no MyDataBackup is recorded for a
    // hand-over that did not complete.
    addEvent(MyDataBackup{contact.id});
}

QCoro::Task<> PersoVaultEngine::initDataBackupWithTrustedContact(QString contactRelationshipId) {
    const auto self = shared_from_this();
    auto giving = initDataBackupWithTrustedContactRAW(std::move(contactRelationshipId));
    co_await std::move(giving);
    auto finishing = syncDeviceThenRebuild();
    co_await std::move(finishing);
}

// The server is asked to stop first, then the contact is told, then the event is added and
// synchronised. A throw at one step skips the rest, so the cancellation is recorded only after
// both calls succeeded.
QCoro::Task<> PersoVaultEngine::cancelDataBackupWithTrustedContact(QString contactRelationshipId) {
    const auto self = shared_from_this();
    const TrustedContactCache contact = requireTrustedContact(contactRelationshipId);
    const PersoVaultServerAccess access = vaultServerAccess();
    auto stopping = personalServerApi()->stopTrustingContactWithDataBackups(access, contact.id);
    co_await std::move(stopping);
    auto sending = sendTrustedContactMessage(contact, contactBackupBareMessage("dropDataBackup"));
    co_await std::move(sending);
    addEvent(MyDataBackupCancellation{contact.id});
    auto finishing = syncDeviceThenRebuild();
    co_await std::move(finishing);
}

// Runs on the contact's side: it finds the owner's vault id, fetches the sealed backup, takes off
// the layer of the relationship key and packs the rest into a one-time transfer. The elements
// inside stay encrypted under the passwords of the owner's devices, and are passed on without
// being opened.
QCoro::Task<PhysicalDataTransferDTO> PersoVaultEngine::sendContactDataBackupToRestore(QString ownerRelationshipId) {
    const auto self = shared_from_this();
    const TrustedContactCache contact = requireTrustedContact(ownerRelationshipId);
    // The owner's vault id, from the first confirmation of the relationship.
    std::optional<QString> ownerVaultId;
    for (const TessarynEvent& event : _allVaultEvents()) {
        const auto* confirmed = event.getIf<TrustedContactConfirmationEvent>();
        if (confirmed && confirmed->contactRelationshipID == contact.id) {
            ownerVaultId = confirmed->serverId;
            break;
        }
    }
    if (!ownerVaultId) throw UnconfirmedTrustedContactException();

    const PersoVaultServerAccess access = vaultServerAccess();
    auto fetching = personalServerApi()->getContactDataBackups(access, contact.id);
    const std::optional<QString> backups = co_await std::move(fetching);
    // A null answer and an empty text both mean that there is nothing to restore. A backup that
    // exists but does not open is kept apart from this and ends in CannotDecryptBackupData.
    if (!backups || backups->isEmpty()) throw NoDataBackupForThisContact();
    const std::optional<QString> elements = contactBackupOpen(*backups, contact.secretKey);
    if (!elements) throw CannotDecryptBackupData();

    const QString payload =
        QString::fromStdString(compactJson(DataBackupToRestore{*ownerVaultId, *elements}.toJson()));
    auto transferring = _generatePhysicalDataTransferDTO(payload, PhysicalDataTransferType::dataRecovery);
    co_return co_await std::move(transferring);
}

// Here the backup key itself travels in a message, with no separate backup stored through the
// server as for data backups. The event follows only when the sending succeeded, and the
// synchronisation is again left to the wrapping method.
QCoro::Task<> PersoVaultEngine::initMasterPasswordBackupWithTrustedContactRAW(QString contactRelationshipId) {
    const auto self = shared_from_this();
    const TrustedContactCache contact = requireTrustedContact(contactRelationshipId);
    const QString backupKey = _getLastPasswordBackupKey();
    auto sending = forceRefreshPasswordBackupOnContactsSide(backupKey, contact.id, contact.secretKey);
    co_await std::move(sending);
    addEvent(MyPasswordBackup{contact.id});
}

QCoro::Task<> PersoVaultEngine::initMasterPasswordBackupWithTrustedContact(QString contactRelationshipId) {
    const auto self = shared_from_this();
    auto giving = initMasterPasswordBackupWithTrustedContactRAW(std::move(contactRelationshipId));
    co_await std::move(giving);
    auto finishing = syncDeviceThenRebuild();
    co_await std::move(finishing);
}

// Unlike the cancellation of a data backup, this has no separate server call to stop the backup:
// the message to the contact and the event make up the withdrawal.
QCoro::Task<> PersoVaultEngine::cancelMasterPasswordBackupWithTrustedContact(QString contactRelationshipId) {
    const auto self = shared_from_this();
    const TrustedContactCache contact = requireTrustedContact(contactRelationshipId);
    auto sending = sendTrustedContactMessage(contact, contactBackupBareMessage("dropMasterPasswordBackup"));
    co_await std::move(sending);
    addEvent(MyPasswordBackupCancellation{contact.id});
    auto finishing = syncDeviceThenRebuild();
    co_await std::move(finishing);
}

// The payload has one of two shapes. With keys k1, k2 and k3 received in that order, sendAllKeys
// gives the JSON list ["k1","k2","k3"], and otherwise the payload is the bare text k3.
// passwordRecoveryKeysOf accepts both shapes when the password is recovered.
QCoro::Task<PhysicalDataTransferDTO> PersoVaultEngine::sendContactMasterPasswordBackup(QString ownerRelationshipId,
                                                                                       bool sendAllKeys) {
    const auto self = shared_from_this();
    const TrustedContactCache contact = requireTrustedContact(ownerRelationshipId, false);
    // Every key received from the owner, in event order; a withdrawal does
    // not take the earlier ones back.
    Json keys = Json::array();
    QString lastKey;
    for (const TessarynEvent& event : _allVaultEvents()) {
        const auto* received = event.getIf<ContactPasswordBackup>();
        if (!received || received->contactRelationshipID != contact.id) continue;
        keys.push_back(received->passwordBackupKey.toStdString());
        lastKey = received->passwordBackupKey;
    }
    if (keys.empty()) throw NoMasterPasswordBackupForThisContact();

    QString payload = lastKey;
    if (sendAllKeys) {
        std::string text = compactJson(keys);
        payload = QString::fromStdString(text);
        // The wipe must follow the conversion, which gave payload its own copy; done earlier, it
        // would leave only zeros to send.
        sodium_memzero(text.data(), text.size());
    }
    auto transferring = _generatePhysicalDataTransferDTO(payload, PhysicalDataTransferType::passwordRecovery);
    co_return co_await std::move(transferring);
}
