// The vault's personal shared vaults: creation, members and owners, leaving
// and deletion for every recipient.

#include "business_logic/business_state/app_indicators/SyncLock.h"
#include "business_logic/business_state/exceptions/SharedVaultMemberExceptions.h"
#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/external_models/element_id/ElementId.h"
#include "business_logic/platform_and_web_services/api/TessarynApi.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"

#include <algorithm>
#include <exception>
#include <utility>

// Synchronises the device and rebuilds the state whether or not that worked, so events queued
// locally show up even when the server could not be reached. The failure is kept aside and raised
// again after the rebuild, so callers still see it.
QCoro::Task<> PersoVaultEngine::syncDeviceThenRebuild() {
    const auto self = shared_from_this();
    std::exception_ptr failure;
    try {
        auto syncing = launchDeviceSynchro();
        co_await std::move(syncing);
    } catch (...) {
        failure = std::current_exception();
    }
    // The vault may have been locked during the wait; there is then no content to rebuild from.
    if (rawContent) _rebuildFullState();
    if (failure) std::rethrow_exception(failure);
}

// Makes a new random key and builds the orchestrator with it. The key also goes out through
// secretKey in base64, so that the caller records in the creation event the very key the
// orchestrator uses.
PersoSharedVaultOrchestratorPtr PersoVaultEngine::_newSharedVaultOrchestrator(const QString& sharedVaultId,
                                                                              const QString& serverId,
                                                                              std::optional<QString> name,
                                                                              QString myName, QString& secretKey) {
    const SecretBuffer key = TessarynCryptographyV2::generateSecretKeyForEncryption();
    secretKey = key.toBase64();
    const PersoVaultMetadata metadata = requireRawContent().metadata;
    return PersoSharedVaultOrchestrator::create(m_description.index, metadata.syncID.value_or(QString()),
                                                metadata.syncAuthCode, sharedVaultId, serverId, secretKey,
                                                std::move(name), std::move(myName), metadata.currentDeviceIndex);
}

// Obtains a server id, builds the orchestrator, queues the creation event, then synchronises the
// shared vault itself. Returns the local id, not the server's.
QCoro::Task<QString> PersoVaultEngine::createSharedVault(std::optional<QString> name, QString myName,
                                                         bool withSyncAndStateRebuild) {
    const auto self = shared_from_this();
    if (!rawContent) throw VaultLockedException();
    QString sharedVaultId;
    QString serverId;
    {
        // The lock covers the registration, the choice of the local id and the server's creation.
        // The block ends its hold before the synchronisations further down.
        SyncScope scope = co_await syncLock().acquire();
        // Registration comes before vaultServerAccess(), so the access is read from a vault the
        // server already knows.
        auto registering = _ensureVaultServerRegistration(scope);
        co_await std::move(registering);
        const PersoVaultServerAccess access = vaultServerAccess();
        sharedVaultId = _nextElementID();
        auto creating = personalServerApi()->createSharedVault(access);
        serverId = co_await std::move(creating);
    }
    // Checked again because the vault may have been locked during the waits above; nothing has
    // been queued at this point.
    if (!rawContent) throw VaultLockedException();
    // Built before the event is queued: a refused key or id queues nothing.
    QString secretKey;
    const PersoSharedVaultOrchestratorPtr vault =
        _newSharedVaultOrchestrator(sharedVaultId, serverId, std::move(name), std::move(myName), secretKey);
    addEvent(SharedVaultCreationEvent{sharedVaultId, serverId, secretKey});
    // Put in the map at once: _refreshSharedVaultList reuses an orchestrator it finds there, so a
    // refresh keeps this one, with its queued events, instead of building a second from the
    // creation event.
    sharedVaults.set(sharedVaultId, vault);

    auto syncing = vault->synchronizeSharedVault();
    co_await std::move(syncing);
    // Without this step the creation event is only queued in the personal vault, and the caller
    // has to synchronise the device and rebuild the state itself.
    if (withSyncAndStateRebuild) {
        auto finishing = syncDeviceThenRebuild();
        co_await std::move(finishing);
    }
    co_return sharedVaultId;
}

// Returns false when the contact exists but is not confirmed yet, and raises when the contact or
// the shared vault is unknown. True means the invitation went through and the state was rebuilt if
// the vault was still open.
QCoro::Task<bool> PersoVaultEngine::inviteConfirmedTrustedContactToShareVault(QString elementId, QString contactId) {
    const auto self = shared_from_this();
    const PersoSharedVaultOrchestratorPtr vault = requireSharedVault(elementid::parentSharedVaultID(elementId));
    const std::vector<TrustedContactCache>& list = trustedContacts();
    const auto entry = std::find_if(list.begin(), list.end(),
                                    [&contactId](const TrustedContactCache& c) { return c.id == contactId; });
    if (entry == list.end()) throw UnknownInvitedContactException();
    // A copy, because the list the iterator points into may be replaced while the invitation is
    // awaited.
    const TrustedContactCache contact = *entry;
    // The server vault id comes from a confirmation event; until one is applied there is no vault
    // to invite.
    if (!contact.serverVaultID) co_return false;
    auto inviting = vault->inviteTrustedContactToShareVaultWithSync(contact.id, *contact.serverVaultID, contact.name,
                                                                    contact.secretKey);
    co_await std::move(inviting);
    if (rawContent) _rebuildFullState();
    co_return true;
}

// Common path of giving and removing ownership. The event goes into the shared vault's own log,
// which is synchronised first; the personal vault follows only if that succeeded.
QCoro::Task<> PersoVaultEngine::changeSharedVaultOwnership(QString elementId, TessarynEvent event) {
    const auto self = shared_from_this();
    const PersoSharedVaultOrchestratorPtr vault = requireSharedVault(elementid::parentSharedVaultID(elementId));
    // Checked before the event is added, so a refused user leaves nothing in the shared vault's
    // queue.
    vault->requireOwner(QStringLiteral("You must be owner to change recipients."));
    vault->addEvent(std::move(event));
    std::exception_ptr failure;
    try {
        auto syncing = vault->synchronizeSharedVault();
        co_await std::move(syncing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // On failure the state is still rebuilt, but the device synchronisation is skipped and the
        // first error is the one raised.
        if (rawContent) _rebuildFullState();
        std::rethrow_exception(failure);
    }
    auto finishing = syncDeviceThenRebuild();
    co_await std::move(finishing);
}

QCoro::Task<> PersoVaultEngine::addRecipientOwnershipOnSharedVault(QString elementId, int64_t recipientIndex) {
    auto changing = changeSharedVaultOwnership(std::move(elementId), GiveSharedVaultOwnershipEvent{recipientIndex});
    co_await std::move(changing);
}

QCoro::Task<> PersoVaultEngine::removeRecipientOwnershipOnSharedVault(QString elementId, int64_t recipientIndex) {
    auto changing = changeSharedVaultOwnership(std::move(elementId), RemoveSharedVaultOwnershipEvent{recipientIndex});
    co_await std::move(changing);
}

// Removes a recipient, who may be this user. The ending depends on who was removed: a drop already
// queued by the synchronisation, a drop queued here when this user leaves, or a plain rebuild when
// someone else was removed.
QCoro::Task<> PersoVaultEngine::removeRecipientFromSharedVault(QString elementId,
                                                               std::optional<int64_t> recipientIndex) {
    const auto self = shared_from_this();
    const QString sharedVaultId = elementid::parentSharedVaultID(elementId);
    const PersoSharedVaultOrchestratorPtr vault = requireSharedVault(sharedVaultId);
    // Read before the removal: it may change what the log says of this user.
    const bool leaving = recipientIndex == vault->myRecipientIndex;
    bool dropped = false;
    // Without an index no one is removed from the shared vault. If this user's own index is unset
    // as well, the two compare equal, so the call still counts as leaving and goes on to queue the
    // drop.
    if (recipientIndex) {
        auto removing = vault->removeRecipientWithSync(*recipientIndex);
        dropped = co_await std::move(removing);
    }
    // Tested before leaving: when this user removes themselves and the synchronisation has already
    // queued the drop, going on to the next branch would queue a second one.
    if (dropped && rawContent) {
        // The synchronisation found this user out and queued the drop itself.
        auto finishing = syncDeviceThenRebuild();
        co_await std::move(finishing);
        co_return;
    }
    // With recipientIndex 3 and myRecipientIndex 3, and no drop reported by the removal, the drop
    // event is queued here so that the shared vault also disappears from this user's log.
    if (leaving && rawContent) {
        addEvent(SharedVaultDropEvent{sharedVaultId});
        auto finishing = syncDeviceThenRebuild();
        co_await std::move(finishing);
        co_return;
    }
    // Someone else was removed: the personal vault's log gained no event here, so a rebuild is
    // enough and the device is not synchronised.
    if (rawContent) _rebuildFullState();
}

// Removes the recipients first and only then drops the shared vault locally, so a failed removal
// leaves it in the map and in the log.
QCoro::Task<> PersoVaultEngine::deleteSharedVaultForAllRecipients(QString elementId) {
    const auto self = shared_from_this();
    const QString sharedVaultId = elementid::parentSharedVaultID(elementId);
    const PersoSharedVaultOrchestratorPtr vault = requireSharedVault(sharedVaultId);
    auto removing = vault->removeAllRecipients();
    co_await std::move(removing);
    // The vault may have been locked during the removal, and the drop event needs an open vault.
    if (!rawContent) throw VaultLockedException();
    addEvent(SharedVaultDropEvent{sharedVaultId});
    // The local pointer keeps the orchestrator alive after it leaves the map; its clean-up below
    // still needs it.
    sharedVaults.remove(sharedVaultId);
    // An unsharing of it not finished yet has nothing left to do (its copies
    // stay queued in the vault).
    _forgetUnsharing(sharedVaultId);
    // A sharing into it not finished either: its copies go with it, the
    // elements stay in the vault.
    _forgetSharing(sharedVaultId);
    // Runs before the device synchronisation, so a failure to synchronise does not prevent the
    // clean-up.
    auto cleaning = vault->cleanUpForRemoval();
    co_await std::move(cleaning);
    auto finishing = syncDeviceThenRebuild();
    co_await std::move(finishing);
}
