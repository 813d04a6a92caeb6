// Pro shared vaults as wholes: creation, renaming, deletion, invitations and
// access levels.

#include "business_logic/business_state/exceptions/FolderMoveExceptions.h"
#include "business_logic/business_state/exceptions/SharedVaultExceptions.h"
#include "business_logic/external_models/element_id/ElementId.h"
#include "business_logic/platform_and_web_services/api/pro/TessarynProApi.h"
#include "business_logic/stories/perso_vault/PersoItemEvents.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "business_logic/stories/offline/ProVaultOfflineCache.h"
#include "business_logic/stories/pro_vault/ProVaultEngine.h"
#include "business_logic/stories/shared_vault/pro_shared_vault/ProSharedVaultOrchestrator.h"

#include <algorithm>
#include <utility>

namespace {

// Trimmed, letter case ignored (the server may keep the address as typed).
bool sharedVaultMethodsSameEmail(const QString& a, const QString& b) {
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

}  // namespace

// Generates the vault's key locally, seals it with the user's own public key and sends it with the
// encrypted empty content; the vault is registered here only once the server has given it an id.
// Without a name, the content is created with the flag set to true and the vault is called "-",
// the form _setupSharedVaultWithUnique uses.
QCoro::Task<int64_t> ProVaultEngine::createSharedFolder(std::optional<QString> name, bool withStateRebuild) {
    const auto self = shared_from_this();
    const std::shared_ptr<TessarynProApi> api = m_proApi;
    // Copied before the first await, because the raw content may be gone by the time the server
    // answers; the rebuild at the end checks for that.
    const QString sharingPublicKey = rawProVaultContent().sharingKeyPair.publicKey;

    const SecretBuffer key = TessarynCryptographyV2::generateSecretKeyForEncryption();
    // The key is sealed as base64 text, and the orchestrator gets the same text, while the content
    // is encrypted with the raw bytes.
    const QString keyText = QString::fromLatin1(key.view().toByteArray().toBase64());
    const QString encryptedKey = TessarynCryptographyV2::encryptWithPublicKey(keyText, sharingPublicKey);
    RawProSharedVaultContent content = RawProSharedVaultContent::empty(!name.has_value());
    const QString encryptedData =
        TessarynCryptographyV2::encryptWithSecretKey(QString::fromStdString(content.toJson().dump()), key.view());
    const QString vaultName = name.value_or(QStringLiteral("-"));

    auto creating = api->createProSharedVault(encryptedData, encryptedKey, vaultName);
    const CreatedProSharedVault created = co_await std::move(creating);

    // The content can be moved away here because its encrypted form was made and sent above. The
    // server's timestamp is used, not the local clock.
    auto sharedVault = std::make_shared<ProSharedVaultOrchestrator>(OwnerAccess, encryptedKey, created.lastUpdatedAt,
                                                                    vaultName, std::move(content),
                                                                    created.sharedVaultId, keyText);
    sharedVaults[created.sharedVaultId] = sharedVault;
    auto caching = ProVaultOfflineCache::updateProSharedVaultOfflineCache(
        allowedOffline(), sharedVault->getCachableSharedVaultData(), m_description.index());
    co_await std::move(caching);
    if (withStateRebuild && hasRawProVaultContent()) rebuildFullState();
    co_return created.sharedVaultId;
}

// The server is asked first: a refused request throws before the local name or the offline cache
// has changed.
QCoro::Task<> ProVaultEngine::renameSharedVault(int64_t sharedVaultId, QString name) {
    const auto self = shared_from_this();
    const std::shared_ptr<TessarynProApi> api = m_proApi;
    auto renaming = api->renameSharedVaultData(name, sharedVaultId);
    co_await std::move(renaming);
    // Looked up after the await, since the shared vault may have left the map while the request
    // was running.
    const auto found = sharedVaults.find(sharedVaultId);
    if (found == sharedVaults.end()) throw UnknownProSharedVaultError();
    found->second->name = name;
    auto caching = ProVaultOfflineCache::updateProSharedVaultOfflineCache(
        allowedOffline(), found->second->getCachableSharedVaultData(), m_description.index());
    co_await std::move(caching);
    if (hasRawProVaultContent()) rebuildFullState();
}

// Nothing local is removed until the server has confirmed the deletion. A caller that rebuilds the
// state later itself, such as _unshareSharedElement, passes false for withStateRebuild.
QCoro::Task<> ProVaultEngine::deleteSharedVault(int64_t sharedVaultId, bool withStateRebuild) {
    const auto self = shared_from_this();
    const std::shared_ptr<TessarynProApi> api = m_proApi;
    auto deleting = api->deleteSharedVaultData(sharedVaultId);
    co_await std::move(deleting);
    sharedVaults.erase(sharedVaultId);
    auto uncaching = ProVaultOfflineCache::removeProSharedVaultOfflineCache(allowedOffline(), sharedVaultId,
                                                                           m_description.index());
    co_await std::move(uncaching);
    // Its unsent edits went with it.
    auto persisting = persistPendingEdits();
    co_await std::move(persisting);
    if (withStateRebuild && hasRawProVaultContent()) rebuildFullState();
}

// Gives the invited person the shared vault's key sealed with their own public key, so the key
// itself is not sent in the clear.
QCoro::Task<> ProVaultEngine::inviteRecipientToSharedVault(int64_t sharedVaultId, QString email) {
    const auto self = shared_from_this();
    const std::shared_ptr<TessarynProApi> api = m_proApi;
    auto lookingUp = api->getRecipientPublicKey(email);
    const ProSharedVaultRecipientWithPublicKey recipient = co_await std::move(lookingUp);
    const auto found = sharedVaults.find(sharedVaultId);
    if (found == sharedVaults.end()) throw UnknownProSharedVaultError();
    // Refuses (CryptoInputError) a key that is not a 32-byte box key before sealing.
    const QString sealedKey = TessarynCryptographyV2::encryptWithPublicKey(found->second->secretKey, recipient.publicKey);
    // A new recipient starts with BlindAccess; another level takes a separate call to
    // updateRecipientsRightsOnSharedVault.
    auto adding = api->addRecipientToSharedVault(BlindAccess, sealedKey, recipient.id, sharedVaultId);
    co_await std::move(adding);
    const auto& counts = *nbRecipients.value();
    const auto known = counts.find(sharedVaultId);
    // A count not yet known is taken as 1, the user alone, so the first invitation gives 2; a
    // known count of 3 becomes 4.
    const int64_t current = known == counts.end() ? 1 : known->second;
    setNbRecipients(sharedVaultId, current + 1);
}

// Changes the rights on the server, then lists the recipients to find the user's own id by e-mail
// address. The local access level changes only if that id was among those updated: with ids 4 and
// 7, a user with id 7 gets the new level here, one with id 9 does not.
QCoro::Task<> ProVaultEngine::updateRecipientsRightsOnSharedVault(std::vector<int64_t> recipientIds,
                                                                  int64_t sharedVaultId, AccessLevel newAccessLevel) {
    const auto self = shared_from_this();
    const std::shared_ptr<TessarynProApi> api = m_proApi;
    auto updating = api->updateRecipientsRightsOnSharedVault(recipientIds, sharedVaultId, newAccessLevel);
    co_await std::move(updating);
    auto listing = api->getRecipientsForSharedVaults(sharedVaultId);
    const std::vector<ProSharedVaultRecipientWithEmail> recipients = co_await std::move(listing);
    const auto own = std::find_if(recipients.begin(), recipients.end(), [this](const ProSharedVaultRecipientWithEmail& r) {
        return sharedVaultMethodsSameEmail(r.email, m_description.email());
    });
    if (own == recipients.end()) throw OwnProRecipientNotFoundException();
    if (std::find(recipientIds.begin(), recipientIds.end(), own->id) == recipientIds.end()) co_return;
    // Searched only now, after both awaits, because the map may have changed during them.
    const auto found = sharedVaults.find(sharedVaultId);
    if (found == sharedVaults.end()) throw UnknownProSharedVaultError();
    found->second->accessLevel = newAccessLevel;
}

// ---- one-element shared vaults and dissolving -----------------------------------

QCoro::Task<> ProVaultEngine::_uploadProTargetFully(ProEventTarget target) {
    const auto self = shared_from_this();
    // Read before the synchronisation to compare with afterwards: an empty pending list alone does
    // not prove that the edits were accepted. If the counter goes from 2 to 3, the copy counts as
    // not uploaded even with nothing pending.
    const uint64_t refusedBefore = _proRefusedUploadsOf(target);
    auto syncing = _syncProEventTarget(target);
    co_await std::move(syncing);
    // No shared vault id means the main vault, where an empty event queue is the only condition.
    if (!target.sharedVaultId) {
        if (!eventQueue.empty()) throw ProCopyNotUploadedException();
        co_return;
    }
    const auto found = sharedVaults.find(*target.sharedVaultId);
    // _launchProSharedVaultSynchro erases a revoked shared vault without throwing, so its absence
    // is turned into an exception here.
    if (found == sharedVaults.end()) throw SharedVaultAccessRevokedException();
    if (!found->second->pendingEvents.empty() || found->second->refusedUploads != refusedBefore) {
        throw ProCopyNotUploadedException();
    }
}

// Creates a nameless shared vault, synchronises it, places it in the chosen folder and moves the
// element into it. The checks come first because a failure after the creation would leave an empty
// shared vault behind.
QCoro::Task<> ProVaultEngine::_setupSharedVaultWithUnique(ProMoveKind kind, QString elementId, QString parentID) {
    const auto self = shared_from_this();
    // Checked before the shared vault is made: connectivity, lock, the
    // element, and a placement the main vault can hold.
    const ProStatePtr state = _requireOnlineUnlocked();
    if (elementid::isShared(elementId)) throw UnknownElementException();
    (void)_proCopyEvent(*state, kind, elementId, QString(), QString());
    if (elementid::isShared(parentID)) throw MoveSharedVaultInsideSharedVaultException();
    // The placement has to be a folder of the main vault; shared ids were turned away just above.
    _requireProFolder(*state, parentID, true);
    auto creating = createSharedFolder(std::nullopt);
    const int64_t sharedVaultId = co_await std::move(creating);
    auto syncing = _syncProEventTarget(ProEventTarget{sharedVaultId, elementid::kRoot});
    co_await std::move(syncing);
    // The id of the new vault's root folder as the unlocked state names it. It serves twice: as
    // the thing placed under parentID, and as the destination of the element.
    const QString root = stateID(sharedVaultId, elementid::kRoot);
    auto placing = moveSharedVaultIntoFolder(root, parentID, false);
    co_await std::move(placing);
    // As for a shared folder, a failed upload of the copy does not stop the
    // sharing: kept for the shared vault's next synchronisation, the element
    // already left the main vault.
    try {
        // Only the exception announcing a later finish is absorbed. Any other leaves the method
        // with the shared vault already created and placed.
        auto moving = _moveProElement(kind, elementId, root, true, true);
        co_await std::move(moving);
    } catch (const MoveFinishedAtNextSynchronisationException&) {
    }
}

QCoro::Task<> ProVaultEngine::setupSharedVaultWithUniqueInternetAccount(QString elementId, QString parentID) {
    return _setupSharedVaultWithUnique(ProMoveKind::internetAccount, std::move(elementId), std::move(parentID));
}

QCoro::Task<> ProVaultEngine::setupSharedVaultWithUniqueSecureCode(QString elementId, QString parentID) {
    return _setupSharedVaultWithUnique(ProMoveKind::secureCode, std::move(elementId), std::move(parentID));
}

QCoro::Task<> ProVaultEngine::setupSharedVaultWithUniqueConnectorAccount(QString elementId, QString parentID) {
    return _setupSharedVaultWithUnique(ProMoveKind::connectorAccount, std::move(elementId), std::move(parentID));
}

// Moves the element out of its shared vault to parentID, then deletes that shared vault on the
// server. If the copy is not fully uploaded, _uploadProTargetFully throws and the deletion is not
// reached.
QCoro::Task<> ProVaultEngine::_unshareSharedElement(ProMoveKind kind, QString elementId, QString parentID) {
    const auto self = shared_from_this();
    // An id outside any shared vault gives no value, and so ends in the same exception as a shared
    // vault this engine does not hold.
    const std::optional<int64_t> sharedVaultId =
        elementid::isShared(elementId) ? elementid::parentSharedVaultServerId(elementId) : std::nullopt;
    if (!sharedVaultId || !sharedVaults.contains(*sharedVaultId)) throw UnknownProSharedVaultError();
    const ProEventTarget target = _proEventTarget(parentID);
    auto moving = _moveProElement(kind, elementId, parentID, false, false);
    co_await std::move(moving);
    // The copy must be on the server before the shared vault goes for everyone.
    auto uploading = _uploadProTargetFully(target);
    co_await std::move(uploading);
    // No rebuild here, since the full synchronisation that follows does one.
    auto deleting = deleteSharedVault(*sharedVaultId, false);
    co_await std::move(deleting);
    auto synchronising = launchFullSynchro();
    co_await std::move(synchronising);
}

QCoro::Task<> ProVaultEngine::unshareSharedInternetAccount(QString elementId, QString parentID) {
    return _unshareSharedElement(ProMoveKind::internetAccount, std::move(elementId), std::move(parentID));
}

QCoro::Task<> ProVaultEngine::unshareSharedSecureCode(QString elementId, QString parentID) {
    return _unshareSharedElement(ProMoveKind::secureCode, std::move(elementId), std::move(parentID));
}

QCoro::Task<> ProVaultEngine::unshareSharedConnectorAccount(QString elementId, QString parentID) {
    return _unshareSharedElement(ProMoveKind::connectorAccount, std::move(elementId), std::move(parentID));
}

// Dissolves a whole shared vault: its content is copied into a new folder of the same name under
// parentID, the copy is uploaded, and only then is the shared vault deleted.
QCoro::Task<> ProVaultEngine::unshareFolder(QString sharedRootId, QString parentID) {
    const auto self = shared_from_this();
    const ProStatePtr state = _requireOnlineUnlocked();
    const std::optional<int64_t> sharedVaultId =
        elementid::isShared(sharedRootId) ? elementid::parentSharedVaultServerId(sharedRootId) : std::nullopt;
    // Only the root of a shared vault is accepted. A folder inside one is refused, because the
    // deletion at the end removes the entire vault and not just that folder.
    if (!sharedVaultId || !sharedVaults.contains(*sharedVaultId) ||
        elementid::elementIDInSharedVault(sharedRootId) != elementid::kRoot) {
        throw UnknownProSharedVaultError();
    }
    const auto root = std::find_if(state->folders.begin(), state->folders.end(),
                                   [&sharedRootId](const FolderStatePtr& f) { return f->id() == sharedRootId; });
    if (root == state->folders.end()) throw UnknownElementException();
    const ProEventTarget parent = _proEventTarget(parentID);

    auto creating = createFolder((*root)->name(), parentID);
    const QString newId = co_await std::move(creating);
    // The new folder lies in the same vault as its parent: the main vault when parent has no
    // shared vault id, otherwise that shared vault.
    const ProEventTarget target{parent.sharedVaultId, newId};
    // Copies from the state taken at the start, which stays the same object even if the engine
    // rebuilds its state during the awaits.
    auto copying = _copyProFolderContent(state, sharedRootId, target, std::make_shared<QSet<QString>>(),
                                         std::make_shared<std::set<int64_t>>());
    co_await std::move(copying);
    // If this throws, the shared vault still exists and the new folder stays beside it, so the
    // content is not lost.
    auto uploading = _uploadProTargetFully(target);
    co_await std::move(uploading);
    auto deleting = deleteSharedVault(*sharedVaultId);
    co_await std::move(deleting);
}
