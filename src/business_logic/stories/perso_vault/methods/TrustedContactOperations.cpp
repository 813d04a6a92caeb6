// Trusted-contact relationships of a personal vault: invitations, reading and
// accepting them, renaming and revoking contacts.

#include "business_logic/business_state/app_indicators/SyncLock.h"
#include "business_logic/business_state/exceptions/ApiExceptions.h"
#include "business_logic/business_state/exceptions/CryptoExceptions.h"
#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/platform_and_web_services/api/TessarynApi.h"
#include "business_logic/services/TessarynPasswordGenerator.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/Json.h"
#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"
#include "business_logic/stories/perso_vault/methods/PersoVaultSecrets.h"

#include <sodium.h>

#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <utility>

namespace {

// Each random part of an invitation code.
constexpr int kInvitationPartLength = 8;

const QString kAcceptanceContext = QStringLiteral("TrustedContactMethods.acceptTrustedContactRelationship");

// The relationship of an invitation must name a relationship and carry a 32-byte key.
void invitationCheckData(const TrustedContactData& data) {
    // The key is decoded just to test its format and length; the bytes are discarded at once.
    if (data.contactRelationshipID.isEmpty() || !PersoVaultSecrets::key32Bytes(data.secretKey)) {
        throw InvalidTrustedContactDataException();
    }
}

}  // namespace

// Checks in a fixed order: a locked vault, then an unknown contact, then, only if asked, a key
// that does not decode to 32 bytes. The result is a copy, so callers can keep it across a wait
// while the list is rebuilt.
TrustedContactCache PersoVaultEngine::requireTrustedContact(const QString& contactRelationshipId,
                                                           bool withUsableKey) const {
    if (!rawContent) throw VaultLockedException();
    const std::vector<TrustedContactCache>& contacts = trustedContacts();
    const auto found = std::find_if(contacts.begin(), contacts.end(), [&](const TrustedContactCache& contact) {
        return contact.id == contactRelationshipId;
    });
    if (found == contacts.end()) throw UnknownTrustedContactException();
    if (withUsableKey && !PersoVaultSecrets::key32Bytes(found->secretKey)) throw InvalidTrustedContactDataException();
    return *found;
}

// Seals the text under the key shared with the contact, so the server is handed only the sealed
// form. The parameters are taken by value because the coroutine may outlive the caller's
// variables.
QCoro::Task<> PersoVaultEngine::sendTrustedContactMessage(TrustedContactCache contact, QString messageText) {
    const auto self = shared_from_this();
    const PersoVaultServerAccess access = vaultServerAccess();
    const QString sealed = PersoVaultSecrets::sealUnderBase64Key(messageText, contact.secretKey);
    auto sending = personalServerApi()->sendMessageToTrustedContact(access, contact.id, sealed);
    co_await std::move(sending);
}

// Produces the parts of an invitation code: the server's invitation id and two random strings. A
// first invitation also creates the relationship and records the contact; a re-invitation reuses
// both and only makes a new code. The contact gets no server vault id here.
QCoro::Task<PhysicalDataTransferDTO> PersoVaultEngine::generateTrustedContactInvitation(QString vaultName,
                                                                                        QString contactName,
                                                                                        bool reinvite) {
    const auto self = shared_from_this();
    if (!rawContent) throw VaultLockedException();

    // A re-invitation reuses the first contact of that name; looked up before
    // the server is asked anything.
    std::optional<TrustedContactCache> existing;
    if (reinvite) {
        const std::vector<TrustedContactCache>& contacts = trustedContacts();
        const auto found = std::find_if(contacts.begin(), contacts.end(), [&](const TrustedContactCache& contact) {
            return contact.name == contactName;
        });
        // A re-invitation never falls back to creating a contact: an unknown name is refused.
        if (found == contacts.end()) throw UnknownTrustedContactException();
        // Kept as a copy because the waits below may replace the list the iterator points into.
        existing = requireTrustedContact(found->id);
    }

    {
        // Held for the registration only and released at the end of the block, before the device
        // synchronisation below.
        SyncScope scope = co_await syncLock().acquire();
        auto registering = _ensureVaultServerRegistration(scope);
        co_await std::move(registering);
    }
    const PersoVaultServerAccess access = vaultServerAccess();
    const std::shared_ptr<TessarynApi> api = personalServerApi();
    const QString part1 = TessarynPasswordGenerator::generateSecureRandomString(kInvitationPartLength);
    const QString part2 = TessarynPasswordGenerator::generateSecureRandomString(kInvitationPartLength);

    QString relationshipId;
    QString secretKey;
    if (existing) {
        // Same relationship and same key as before, so no event is queued and the vault's log does
        // not change.
        relationshipId = existing->id;
        secretKey = existing->secretKey;
    } else {
        auto creating = api->createTrustedContactRelationship(access);
        relationshipId = co_await std::move(creating);
        // Refused before the addition event is queued, since an empty id would record a contact
        // that no later event or request could name properly.
        if (relationshipId.isEmpty()) {
            throw UnexpectedApiResult(QStringLiteral("create-trusted-contact-relationship"), 200, QStringLiteral("OK"),
                                      QString(), QStringLiteral("empty contactRelationshipId"));
        }
        secretKey = TessarynCryptographyV2::generateSecretKeyForEncryption().toBase64();
        addEvent(TrustedContactAdditionEvent{relationshipId, contactName, secretKey});
        // The contact is synchronised before the invitation is requested: if this fails, the call
        // ends and no code is handed out.
        auto syncing = syncDeviceThenRebuild();
        co_await std::move(syncing);
    }

    std::string payloadText = compactJson(TrustedContactData{secretKey, vaultName, relationshipId, std::nullopt}.toJson());
    QString payload = QString::fromStdString(payloadText);
    // This text holds the relationship's secret key in clear, so it is wiped once converted.
    sodium_memzero(payloadText.data(), payloadText.size());
    // The password is the two parts joined, 8 + 8 = 16 characters. The receiving side rebuilds it
    // as parts[1] + parts[2], so the order must be the same in both places.
    auto encrypting = TessarynCryptographyV2::encryptWithPassword(std::move(payload), part1 + part2, false);
    const QString encrypted = co_await std::move(encrypting);

    // The server is given the first part only: the second never leaves this device.
    auto inviting = api->generateContactInvitation(access, encrypted, part1, relationshipId);
    const TrustedContactInvitationResponse invitation = co_await std::move(inviting);
    // The id is the code's first field: it must not be empty nor hold the separator.
    if (invitation.invitationId.isEmpty() || invitation.invitationId.contains(u'-')) {
        throw UnexpectedApiResult(QStringLiteral("generate-contact-invitation"), 200, QStringLiteral("OK"), QString(),
                                  QStringLiteral("unusable invitationId"));
    }
    co_return PhysicalDataTransferDTO(invitation.invitationId, part1, part2, invitation.expirationDate);
}

// Reads an invitation from its code and returns its content without recording anything; the
// contact is only added by acceptTrustedContactRelationship.
QCoro::Task<TrustedContactData> PersoVaultEngine::retrieveContactDataFromPairingCode(QString code) {
    const auto self = shared_from_this();
    // A locked vault raises the same exception here as one without a syncID.
    if (!rawContent || !rawContent->metadata.syncID || rawContent->metadata.syncID->isEmpty()) {
        throw MissingVaultSyncIdException();
    }
    const QStringList parts = code.split(u'-');
    // "id-aaa-bbb" gives the three fields expected. "id--bbb" has an empty second field and
    // "i-d-aaa-bbb" has four, so both are refused before any request.
    if (parts.size() != 3 || std::any_of(parts.begin(), parts.end(), [](const QString& part) { return part.isEmpty(); })) {
        throw InvalidContactInvitationCodeException();
    }
    const PersoVaultServerAccess access = vaultServerAccess();

    // The third part never leaves this device.
    auto fetching = personalServerApi()->getContactInvitationData(access, parts[0], parts[1]);
    const QString encrypted = co_await std::move(fetching);
    auto opening = PersoVaultSecrets::openPasswordText(encrypted, parts[1] + parts[2]);
    const std::optional<QString> clear = co_await std::move(opening);
    // An empty result covers both a wrong third part and a text in another format; the caller gets
    // one exception for the two.
    if (!clear) throw DecryptionException();

    // Whatever the payload holds, it is refused in one typed way (the reader's
    // own error names a key, never a value).
    std::optional<TrustedContactData> data;
    try {
        data = TrustedContactData::fromJson(parseJson(clear->toStdString()));
    } catch (const JsonError&) {
        throw InvalidTrustedContactDataException();
    }
    // Well-formed JSON may still carry an empty relationship id or a key of the wrong length.
    invitationCheckData(*data);
    co_return *data;
}

// Queues the addition first and then tries to confirm it with the server. From there on, trouble
// with the server is reported and not raised, so the caller gets a contact with or without a
// serverVaultID.
QCoro::Task<TrustedContactCache> PersoVaultEngine::acceptTrustedContactRelationship(TrustedContactData data,
                                                                                    QString chosenName) {
    const auto self = shared_from_this();
    if (!rawContent) throw VaultLockedException();
    invitationCheckData(data);
    // The same invitation accepted again (a second use of the code, a
    // repeated tap): the contact already recorded stands as it is.
    if (std::optional<TrustedContactCache> existing = _trustedContactOfInvitation(data)) co_return *existing;

    const QString relationshipId = data.contactRelationshipID;
    // Has the same starting values as the entry applyContactListEvent makes from the addition
    // event, so the returned contact agrees with the rebuilt list.
    TrustedContactCache accepted{relationshipId, chosenName, data.secretKey, std::nullopt, false, false};
    // Outside the try: if the addition cannot be queued, the caller must see the failure, as there
    // is then no contact to return.
    addEvent(TrustedContactAdditionEvent{relationshipId, chosenName, data.secretKey});

    // A failed confirmation is reported only: what was queued stays queued
    // and the next pull of the contact confirms it.
    try {
        // Inside the try, so a failure to obtain the access is also only reported and the queued
        // addition stands.
        const PersoVaultServerAccess access = vaultServerAccess();
        auto asking = personalServerApi()->getContactVaultId(access, relationshipId);
        const QString contactVaultId = co_await std::move(asking);
        addEvent(TrustedContactConfirmationEvent{relationshipId, contactVaultId});
        // Set before the synchronisation, in step with the event just queued: if only the
        // synchronisation fails, the returned contact is still confirmed.
        accepted.serverVaultID = contactVaultId;
        auto syncing = launchDeviceSynchro();
        co_await std::move(syncing);
    } catch (...) {
        reportException(std::current_exception(), kAcceptanceContext);
    }
    // Done after success and failure alike, so the new contact appears in the list at once;
    // skipped if the vault was locked meanwhile.
    if (rawContent) _rebuildFullState();
    co_return accepted;
}

// The contact is checked before the event is queued, because the replay refuses a rename whose
// contact is not in the list.
QCoro::Task<> PersoVaultEngine::editTrustedContact(QString contactRelationshipId, QString name) {
    const auto self = shared_from_this();
    // Renaming and revoking need no key: a contact whose key is unusable can
    // still be renamed and ended.
    (void)requireTrustedContact(contactRelationshipId, false);
    addEvent(TrustedContactNameEditionEvent{contactRelationshipId, name});
    auto finishing = syncDeviceThenRebuild();
    co_await std::move(finishing);
}

// The server ends the relationship before the drop is queued. If the request fails, no event is
// added and the contact stays in the list, so the revocation can be tried again.
QCoro::Task<> PersoVaultEngine::revokeTrustedContact(QString contactRelationshipId) {
    const auto self = shared_from_this();
    (void)requireTrustedContact(contactRelationshipId, false);
    const PersoVaultServerAccess access = vaultServerAccess();
    auto revoking = personalServerApi()->revokeContactRelationship(access, contactRelationshipId);
    co_await std::move(revoking);
    addEvent(TrustedContactDropEvent{contactRelationshipId});
    // If only this synchronisation fails, the state is still rebuilt with the queued drop before
    // the error is raised.
    auto finishing = syncDeviceThenRebuild();
    co_await std::move(finishing);
}
