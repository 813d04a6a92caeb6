// Sharing one item in a shared vault of its own, and giving a shared folder or
// a shared item back to the vault.

#include "business_logic/business_state/app_indicators/SyncLock.h"
#include "business_logic/business_state/exceptions/FolderMoveExceptions.h"
#include "business_logic/business_state/exceptions/SharedVaultExceptions.h"
#include "business_logic/business_state/exceptions/SharedVaultMemberExceptions.h"
#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/external_models/element_id/ElementId.h"
#include "business_logic/platform_and_web_services/api/TessarynApi.h"
#include "business_logic/platform_and_web_services/local_filesystem/PersoSharedVaultPersistor.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/stories/offline/MovedCopies.h"
#include "business_logic/stories/offline/SynchronisationPostponed.h"
#include "business_logic/stories/offline/WithdrawQueuedEvents.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace {

const QString kFolderSharingOwnerOnly = QStringLiteral("You must be owner to revoke recipients from a vault.");
const QString kUnsharingContext = QStringLiteral("SharedVaultMethods.finishUnsharing");
const QString kSharingContext = QStringLiteral("SharedVaultMethods.finishSharing");

}  // namespace

// ---- one item, one shared vault ------------------------------------------------------

QCoro::Task<> PersoVaultEngine::_setupSharedVaultWithUniqueItem(MovedItemKind kind, QString itemId, QString folderId,
                                                                QString myName) {
    const auto self = shared_from_this();
    // Every refusal before the shared vault is created.
    const PersoVaultStateUnlockedPtr state = _requireUnlockedItems();
    const std::shared_ptr<const CredentialElementState> item = _requireMovedItem(*state, kind, itemId);
    if (elementid::isShared(itemId)) requireSharedVault(elementid::parentSharedVaultID(itemId));
    if (elementid::isShared(folderId)) throw MoveSharedVaultInsideSharedVaultException();
    _requireTargetFolder(*state, folderId);
    // Asked again while its sharing is remembered: nothing is copied twice.
    if (const PendingSharing* pending = _sharingHolding(itemId)) {
        auto waiting = _awaitRememberedSharing(pending->sharedVaultId);
        co_await std::move(waiting);
        co_return;
    }

    // The shared vault takes the item's place in the folder tree.
    auto sharing = _shareInNewSharedVault(
        SharedElementKind::item,
        [this, kind, item, itemId](const QString& sharedRoot) {
            const QString copyId = _queueItemCopy(kind, *item, sharedRoot);
            return std::vector<SharedElementCopy>{{itemId, elementid::elementIDInSharedVault(copyId)}};
        },
        std::nullopt, std::move(myName), folderId);
    co_await std::move(sharing);
}

QCoro::Task<> PersoVaultEngine::setupSharedVaultWithUniqueInternetAccount(QString itemId, QString folderId,
                                                                          QString myName) {
    return _setupSharedVaultWithUniqueItem(MovedItemKind::internetAccount, std::move(itemId), std::move(folderId),
                                           std::move(myName));
}

QCoro::Task<> PersoVaultEngine::setupSharedVaultWithUniqueSecureCode(QString itemId, QString folderId,
                                                                     QString myName) {
    return _setupSharedVaultWithUniqueItem(MovedItemKind::secureCode, std::move(itemId), std::move(folderId),
                                           std::move(myName));
}

QCoro::Task<> PersoVaultEngine::setupSharedVaultWithUniqueConnectorAccount(QString itemId, QString folderId,
                                                                           QString myName) {
    return _setupSharedVaultWithUniqueItem(MovedItemKind::connectorAccount, std::move(itemId), std::move(folderId),
                                           std::move(myName));
}

// ---- sharing, remembered until done ----------------------------------------------------

// A sharing is asked once: the copies are written in the new shared vault's
// file first, then the vault's file gets the shared vault's creation together
// with the sharing remembered (pendingSharings), in one write. Before that
// write the vault does not know the shared vault (its file is never read);
// from then on the elements go from the vault only once their copies are on
// the server (or kept written in the shared vault's queue, when the sharing's
// own upload failed), in the same write that forgets the sharing. Whichever
// device synchronisation runs first after a program ended or a failure
// finishes it, and asking it again only waits for that: an element is never
// left twice, and never a second shared vault.

const PendingSharing* PersoVaultEngine::_sharingHolding(const QString& elementId) const {
    if (!rawContent) return nullptr;
    for (const PendingSharing& sharing : rawContent->pendingSharings) {
        for (const SharedElementCopy& copy : sharing.copies) {
            if (copy.elementId == elementId) return &sharing;
        }
    }
    return nullptr;
}

bool PersoVaultEngine::_sharingPending(const QString& sharedVaultId) const {
    if (!rawContent) return false;
    const std::vector<PendingSharing>& pending = rawContent->pendingSharings;
    return std::any_of(pending.begin(), pending.end(),
                       [&sharedVaultId](const PendingSharing& s) { return s.sharedVaultId == sharedVaultId; });
}

void PersoVaultEngine::_forgetSharing(const QString& sharedVaultId) {
    if (rawContent) {
        std::erase_if(rawContent->pendingSharings,
                      [&sharedVaultId](const PendingSharing& s) { return s.sharedVaultId == sharedVaultId; });
    }
}

QCoro::Task<> PersoVaultEngine::_awaitRememberedSharing(QString sharedVaultId) {
    const auto self = shared_from_this();
    try {
        auto syncing = syncDeviceThenRebuild();
        co_await std::move(syncing);
    } catch (const SynchronisationPostponedError& postponed) {
        postponed.rethrowCause();
    }
    _requireSharingFinished(sharedVaultId);
}

void PersoVaultEngine::_requireSharingFinished(const QString& sharedVaultId) {
    if (!_sharingPending(sharedVaultId)) return;
    const auto failure = m_sharingFailures.find(sharedVaultId);
    if (failure == m_sharingFailures.end()) throw UnfinishedSharingError();
    const std::exception_ptr error = failure->second;
    m_sharingFailures.erase(failure);
    try {
        std::rethrow_exception(error);
    } catch (const SynchronisationPostponedError& postponed) {
        // The shared vault's synchronisation put off: what put it off.
        postponed.rethrowCause();
    }
}

QCoro::Task<> PersoVaultEngine::_shareInNewSharedVault(
    SharedElementKind what, std::function<std::vector<SharedElementCopy>(const QString& sharedRoot)> queueCopies,
    std::optional<QString> name, QString myName, std::optional<QString> placeUnder) {
    const auto self = shared_from_this();
    // One section: no synchronisation sends the shared vault's creation before
    // the vault's file remembers the sharing with it.
    SyncScope scope = co_await syncLock().acquire();
    requireRawContent();
    auto registering = _ensureVaultServerRegistration(scope);
    co_await std::move(registering);
    const PersoVaultServerAccess access = vaultServerAccess();
    const QString sharedVaultId = _nextElementID();
    auto creating = personalServerApi()->createSharedVault(access);
    const QString serverId = co_await std::move(creating);
    const SecretBuffer key = TessarynCryptographyV2::generateSecretKeyForEncryption();
    const QString secretKey = key.toBase64();
    const PersoVaultMetadata metadata = requireRawContent().metadata;
    // Built before anything is queued: a refused key or id queues nothing.
    const PersoSharedVaultOrchestratorPtr vault = PersoSharedVaultOrchestrator::create(
        m_description.index, metadata.syncID.value_or(QString()), metadata.syncAuthCode, sharedVaultId, serverId,
        secretKey, std::move(name), std::move(myName), metadata.currentDeviceIndex);
    const QString sharedRoot = sharedVaultId + QStringLiteral("/") + elementid::kRoot;

    // What a failed write leaves: the shared vault not asked, its file gone.
    const auto notAsked = [&](std::exception_ptr failure) -> std::exception_ptr {
        sharedVaults.remove(sharedVaultId);
        if (rawContent) _rebuildFullState();
        if (what == SharedElementKind::folder) return failure;
        return unfinishedMoveError(MovedCopies::notSavedBecause(failure), false);
    };

    // The copies, written in the shared vault's file.
    sharedVaults.set(sharedVaultId, vault);
    std::vector<SharedElementCopy> copies;
    std::exception_ptr failure;
    try {
        copies = queueCopies(sharedRoot);
        auto writing = vault->_persistSharedVault();
        co_await std::move(writing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) std::rethrow_exception(notAsked(failure));

    // Then, in one write, the shared vault's creation, its place and the
    // sharing remembered.
    std::vector<TessarynEvent> asked{SharedVaultCreationEvent{sharedVaultId, serverId, secretKey}};
    if (placeUnder) asked.push_back(SharedVaultMoveToFolder{sharedVaultId, *placeUnder});
    for (const TessarynEvent& event : asked) addEvent(event);
    requireRawContent().pendingSharings.push_back({sharedVaultId, std::move(copies)});
    m_sharingFailures.erase(sharedVaultId);
    try {
        auto writing = _persistInSlices(scope);
        co_await std::move(writing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (rawContent) withdrawQueuedEvents(rawContent->eventQueue, asked);
        _forgetSharing(sharedVaultId);
        try {
            auto deleting = PersoSharedVaultPersistor::deleteFile(m_description.index, sharedVaultId);
            co_await std::move(deleting);
        } catch (...) {
            // A file no vault names is never read.
        }
        std::rethrow_exception(notAsked(failure));
    }

    // The copies sent: a failed upload keeps them, written, in the shared
    // vault's queue for its next synchronisation (reported there).
    MovedCopies sent = MovedCopies::sent;
    try {
        auto syncing = vault->synchronizeSharedVault(scope);
        if (co_await std::move(syncing)) sent = MovedCopies::refused;
    } catch (...) {
        sent = MovedCopies::keptForNextSynchronisation;
    }
    const PersoSharedVaultOrchestratorPtr* still = sharedVaults.find(sharedVaultId);
    if (!still || *still != vault) sent = MovedCopies::refused;
    if (sent == MovedCopies::refused) {
        // Dropped with its copies: the elements stay where they were.
        _forgetSharing(sharedVaultId);
        try {
            auto writing = _persistInSlices(scope);
            co_await std::move(writing);
        } catch (...) {
            reportCurrentException(kSharingContext);
        }
        if (rawContent) _rebuildFullState();
        if (what == SharedElementKind::folder) throw SharedVaultAccessRevokedException();
        throw MoveRefusedElementKeptException();
    }

    // The elements leave the vault, the sharing is forgotten, and the device
    // synchronisation sends it all.
    QSet<QString> sharedLogs;
    try {
        auto ending = _endSharing(scope, sharedVaultId, std::nullopt, sharedLogs);
        co_await std::move(ending);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (rawContent) _rebuildFullState();
        std::rethrow_exception(failure);
    }
    for (const QString& log : sharedLogs) {
        const PersoSharedVaultOrchestratorPtr* source = sharedVaults.find(log);
        if (!source) continue;
        try {
            auto syncing = (*source)->synchronizeSharedVault(scope);
            co_await std::move(syncing);
        } catch (...) {
            // Reported by it; the deletions wait, written, in its queue.
        }
    }
    try {
        auto syncing = launchDeviceSynchro(scope);
        co_await std::move(syncing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    if (rawContent) _rebuildFullState();
    // An item's sharing is done once written; a folder's tells the failure.
    if (what == SharedElementKind::folder) std::rethrow_exception(failure);
}

QCoro::Task<bool> PersoVaultEngine::_endSharing(const SyncScope& scope, QString sharedVaultId,
                                                std::optional<QSet<QString>> landed, QSet<QString>& sharedLogs) {
    const auto self = shared_from_this();
    scope.requireHeld(syncLock());
    const PersoVaultStateUnlockedPtr state = _requireUnlockedItems();
    RawPersoVaultContent& content = requireRawContent();
    const auto found =
        std::find_if(content.pendingSharings.begin(), content.pendingSharings.end(),
                     [&sharedVaultId](const PendingSharing& s) { return s.sharedVaultId == sharedVaultId; });
    if (found == content.pendingSharings.end()) co_return false;
    const PendingSharing sharing = *found;

    QSet<QString> touched;
    const std::vector<TessarynEvent> own = _queueSharedElementsDeletion(*state, sharing, landed, touched);
    sharedLogs.unite(touched);
    std::exception_ptr failure;
    for (const QString& log : touched) {
        try {
            auto writing = requireSharedVault(log)->_persistSharedVault();
            co_await std::move(writing);
        } catch (...) {
            failure = std::current_exception();
            break;
        }
    }
    const std::vector<PendingSharing> before = requireRawContent().pendingSharings;
    if (!failure) {
        _forgetSharing(sharedVaultId);
        m_sharingFailures.erase(sharedVaultId);
        try {
            auto writing = _persistInSlices(scope);
            co_await std::move(writing);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (!failure) co_return !own.empty();
    // Not written: the deletions in the vault go back and the sharing stays
    // remembered (those written in a shared vault's file stay: their elements
    // are gone from the state, which the next try sees).
    if (rawContent) {
        withdrawQueuedEvents(rawContent->eventQueue, own);
        rawContent->pendingSharings = before;
    }
    std::rethrow_exception(failure);
}

QCoro::Task<bool> PersoVaultEngine::_finishPendingSharings(const SyncScope& scope, std::vector<PendingSharing> asked) {
    const auto self = shared_from_this();
    bool deletionsQueued = false;
    for (const PendingSharing& sharing : asked) {
        if (!_sharingPending(sharing.sharedVaultId)) continue;
        std::exception_ptr failure;
        try {
            auto finishing = _finishSharing(scope, sharing.sharedVaultId);
            if (co_await std::move(finishing)) deletionsQueued = true;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure) continue;
        reportException(failure, kSharingContext, {{QStringLiteral("sharedVaultId"), sharing.sharedVaultId}});
        // Still remembered: the next synchronisation tries again, and the
        // sharing asked meanwhile tells why it is not done.
        if (_sharingPending(sharing.sharedVaultId)) m_sharingFailures[sharing.sharedVaultId] = failure;
    }
    co_return deletionsQueued;
}

QCoro::Task<bool> PersoVaultEngine::_finishSharing(const SyncScope& scope, QString sharedVaultId) {
    const auto self = shared_from_this();
    scope.requireHeld(syncLock());
    const PersoSharedVaultOrchestratorPtr* registered = sharedVaults.find(sharedVaultId);
    const PersoSharedVaultOrchestratorPtr vault = registered ? *registered : nullptr;
    bool dropped = !vault;
    if (vault) {
        // Its copies reach the server (an upload whose answer was lost is
        // recognised there). A failure, reported by the synchronisation,
        // leaves the sharing remembered for the next one.
        std::exception_ptr failure;
        try {
            auto syncing = vault->synchronizeSharedVault(scope);
            dropped = co_await std::move(syncing);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            if (_sharingPending(sharedVaultId)) m_sharingFailures[sharedVaultId] = failure;
            co_return false;
        }
        const PersoSharedVaultOrchestratorPtr* still = sharedVaults.find(sharedVaultId);
        if (!still || *still != vault) dropped = true;
    }
    if (dropped) {
        // Gone with its copies: the elements stay in the vault.
        _forgetSharing(sharedVaultId);
        m_sharingFailures.erase(sharedVaultId);
        auto writing = _persistInSlices(scope);
        co_await std::move(writing);
        co_return false;
    }
    // The copies the server holds: each element whose copy is there goes.
    QSet<QString> landed{elementid::kRoot};
    for (const auto& entry : vault->content().eventList) {
        const TessarynEvent& event = entry.second;
        if (const auto* account = event.getIf<InternetAccountCreationEvent>()) landed.insert(account->elId);
        if (const auto* code = event.getIf<SecureCodeCreationEvent>()) landed.insert(code->elId);
        if (const auto* account = event.getIf<ConnectorAccountCreationEvent>()) landed.insert(account->elId);
        if (const auto* folder = event.getIf<FolderCreationEvent>()) landed.insert(folder->elId);
    }
    // The elements as they now stand.
    auto rebuilding = _rebuildFullStateInSlices(scope);
    co_await std::move(rebuilding);
    QSet<QString> sharedLogs;
    auto ending = _endSharing(scope, sharedVaultId, std::move(landed), sharedLogs);
    const bool deletionsQueued = co_await std::move(ending);
    for (const QString& log : sharedLogs) {
        const PersoSharedVaultOrchestratorPtr* source = sharedVaults.find(log);
        if (!source) continue;
        try {
            auto syncing = (*source)->synchronizeSharedVault(scope);
            co_await std::move(syncing);
        } catch (...) {
            // Reported by it; the deletions wait, written, in its queue.
        }
    }
    co_return deletionsQueued;
}

// ---- back to the vault ------------------------------------------------------------------

// An unsharing is asked once: the copies of the shared vault's elements are
// queued in the vault and written with the unsharing remembered beside them
// (pendingUnsharings), in one write. From then on every device
// synchronisation that sent those copies finishes it (the shared vault
// deleted for every member), and asking it again only waits for that: a
// program ended or a failure at any point never leaves an element twice.

bool PersoVaultEngine::_unsharingPending(const QString& sharedVaultId) const {
    if (!rawContent) return false;
    const std::vector<PendingUnsharing>& pending = rawContent->pendingUnsharings;
    return std::any_of(pending.begin(), pending.end(),
                       [&sharedVaultId](const PendingUnsharing& u) { return u.sharedVaultId == sharedVaultId; });
}

void PersoVaultEngine::_forgetUnsharing(const QString& sharedVaultId) {
    if (rawContent) {
        std::erase_if(rawContent->pendingUnsharings,
                      [&sharedVaultId](const PendingUnsharing& u) { return u.sharedVaultId == sharedVaultId; });
    }
}

QCoro::Task<> PersoVaultEngine::_askUnsharing(QString sharedVaultId, std::size_t queuedBefore) {
    const auto self = shared_from_this();
    RawPersoVaultContent& content = requireRawContent();
    std::vector<TessarynEvent> copies(content.eventQueue.begin() + static_cast<std::ptrdiff_t>(queuedBefore),
                                      content.eventQueue.end());
    content.pendingUnsharings.push_back({sharedVaultId});
    m_unsharingFailures.erase(sharedVaultId);
    // What cannot be written is not asked: the copies and the unsharing go
    // back out together.
    std::exception_ptr writeFailure;
    try {
        auto writing = _writeQueuedOrTakeBack(QString(), std::move(copies),
                                              [this, sharedVaultId] { _forgetUnsharing(sharedVaultId); });
        co_await std::move(writing);
    } catch (...) {
        writeFailure = std::current_exception();
    }
    if (rawContent) _rebuildFullState();
    if (writeFailure) std::rethrow_exception(writeFailure);
}

void PersoVaultEngine::_requireUnsharingFinished(const QString& sharedVaultId) {
    if (!_unsharingPending(sharedVaultId)) return;
    const auto failure = m_unsharingFailures.find(sharedVaultId);
    if (failure == m_unsharingFailures.end()) throw UnfinishedUnsharingError();
    const std::exception_ptr error = failure->second;
    m_unsharingFailures.erase(failure);
    std::rethrow_exception(error);
}

QCoro::Task<bool> PersoVaultEngine::_finishPendingUnsharings(const SyncScope& scope,
                                                             std::vector<PendingUnsharing> asked) {
    const auto self = shared_from_this();
    bool dropsQueued = false;
    for (const PendingUnsharing& unsharing : asked) {
        if (!_unsharingPending(unsharing.sharedVaultId)) continue;
        std::exception_ptr failure;
        try {
            auto finishing = _finishUnsharing(scope, unsharing.sharedVaultId);
            if (co_await std::move(finishing)) dropsQueued = true;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure) continue;
        reportException(failure, kUnsharingContext, {{QStringLiteral("sharedVaultId"), unsharing.sharedVaultId}});
        // Still remembered: the next synchronisation tries again, and the
        // unsharing asked meanwhile tells why it is not done.
        if (_unsharingPending(unsharing.sharedVaultId)) m_unsharingFailures[unsharing.sharedVaultId] = failure;
    }
    co_return dropsQueued;
}

QCoro::Task<bool> PersoVaultEngine::_finishUnsharing(const SyncScope& scope, QString sharedVaultId) {
    const auto self = shared_from_this();
    scope.requireHeld(syncLock());
    const PersoSharedVaultOrchestratorPtr* registered = sharedVaults.find(sharedVaultId);
    const PersoSharedVaultOrchestratorPtr vault = registered ? *registered : nullptr;
    // A shared vault in which this device knows no membership of its own: its
    // file went once the server acknowledged this user's removal, and the
    // program ended before its drop was written (or the file could not be
    // read). Its synchronisation asks the server: with this user out, it
    // drops the shared vault (nothing is left to do); otherwise it brings the
    // log back and the removals go on.
    bool out = false;
    if (vault && !vault->myRecipientIndex) {
        auto asking = vault->synchronizeSharedVault(scope);
        out = co_await std::move(asking);
    }
    std::exception_ptr refusal;
    if (vault && !out) {
        try {
            auto removing = vault->removeAllRecipients();
            co_await std::move(removing);
        } catch (const SharedVaultAccessRevokedException&) {
            // This user is out already (an earlier try's removals went through).
        } catch (const SharedVaultMissingException&) {
        } catch (const NotSharedVaultOwnerException&) {
            // No longer an owner: the shared vault is not this user's to
            // delete, the unsharing ends here with its copies kept.
            refusal = std::current_exception();
        }
    }
    // Without its shared vault (dropped meanwhile) there is nothing left to do.
    const PersoSharedVaultOrchestratorPtr* still = sharedVaults.find(sharedVaultId);
    const bool drop = vault && !out && !refusal && still && *still == vault;
    if (drop) {
        addEvent(SharedVaultDropEvent{sharedVaultId});
        sharedVaults.remove(sharedVaultId);
    }
    _forgetUnsharing(sharedVaultId);
    m_unsharingFailures.erase(sharedVaultId);
    // The drop and the end of the unsharing reach the disk together, before
    // the shared vault's file goes.
    auto writing = _persistInSlices(scope);
    co_await std::move(writing);
    if (drop) {
        auto cleaning = vault->cleanUpForRemoval();
        co_await std::move(cleaning);
    }
    if (refusal) std::rethrow_exception(refusal);
    // Either way a drop is queued for the server.
    co_return drop || out;
}

QCoro::Task<> PersoVaultEngine::unshareFolder(QString folderId, QString targetFolderId) {
    const auto self = shared_from_this();
    // A sharing into it not finished yet ends first: nothing is given back
    // that is still in the vault as well.
    if (elementid::isShared(folderId) && _sharingPending(elementid::parentSharedVaultID(folderId))) {
        auto waiting = _awaitRememberedSharing(elementid::parentSharedVaultID(folderId));
        co_await std::move(waiting);
    }
    const PersoVaultStateUnlockedPtr state = _requireUnlockedItems();
    if (!elementid::isShared(folderId)) throw UnknownSharedVaultException();
    const QString sharedVaultId = elementid::parentSharedVaultID(folderId);
    const PersoSharedVaultOrchestratorPtr vault = requireSharedVault(sharedVaultId);
    const FolderStatePtr folder = _requireFolder(*state, folderId);
    if (elementid::isShared(targetFolderId)) throw UnshareIntoSharedVaultException();
    _requireTargetFolder(*state, targetFolderId);
    vault->requireOwner(kFolderSharingOwnerOnly);

    // A same-named folder under the target receives copies of the tree, from
    // the state as it is now (asked again: the copies are already made).
    if (!_unsharingPending(sharedVaultId)) {
        const std::size_t queued = requireRawContent().eventQueue.size();
        QSet<QString> visited;
        const QString copyId = _queueFolderCreation(*folder, targetFolderId);
        _queueFolderTreeCopy(*state, folderId, copyId, visited);
        auto asking = _askUnsharing(sharedVaultId, queued);
        co_await std::move(asking);
    }
    // Sends the copies, then deletes the shared vault for every member. The
    // shared vault goes only once its content reached the server: a
    // synchronisation put off fails the call (the next one finishes it).
    try {
        auto syncing = launchFullSynchro();
        co_await std::move(syncing);
    } catch (const SynchronisationPostponedError& postponed) {
        postponed.rethrowCause();
    }
    _requireUnsharingFinished(sharedVaultId);
}

QCoro::Task<> PersoVaultEngine::_unshareSharedItem(MovedItemKind kind, QString itemId, QString targetFolderId) {
    const auto self = shared_from_this();
    if (elementid::isShared(itemId) && _sharingPending(elementid::parentSharedVaultID(itemId))) {
        auto waiting = _awaitRememberedSharing(elementid::parentSharedVaultID(itemId));
        co_await std::move(waiting);
    }
    const PersoVaultStateUnlockedPtr state = _requireUnlockedItems();
    const std::shared_ptr<const CredentialElementState> item = _requireMovedItem(*state, kind, itemId);
    if (!elementid::isShared(itemId)) throw UnknownSharedVaultException();
    const QString sharedVaultId = elementid::parentSharedVaultID(itemId);
    const PersoSharedVaultOrchestratorPtr vault = requireSharedVault(sharedVaultId);
    if (elementid::isShared(targetFolderId)) throw UnshareIntoSharedVaultException();
    _requireTargetFolder(*state, targetFolderId);
    vault->requireOwner(kFolderSharingOwnerOnly);

    if (!_unsharingPending(sharedVaultId)) {
        const std::size_t queued = requireRawContent().eventQueue.size();
        _queueItemCopy(kind, *item, targetFolderId);
        auto asking = _askUnsharing(sharedVaultId, queued);
        co_await std::move(asking);
    }
    // The device synchronisation sends the copy, then deletes the shared
    // vault for every member and sends its drop.
    try {
        auto syncing = syncDeviceThenRebuild();
        co_await std::move(syncing);
    } catch (const SynchronisationPostponedError& postponed) {
        postponed.rethrowCause();
    }
    _requireUnsharingFinished(sharedVaultId);
}

QCoro::Task<> PersoVaultEngine::unshareSharedInternetAccount(QString itemId, QString targetFolderId) {
    return _unshareSharedItem(MovedItemKind::internetAccount, std::move(itemId), std::move(targetFolderId));
}

QCoro::Task<> PersoVaultEngine::unshareSharedSecureCode(QString itemId, QString targetFolderId) {
    return _unshareSharedItem(MovedItemKind::secureCode, std::move(itemId), std::move(targetFolderId));
}

QCoro::Task<> PersoVaultEngine::unshareSharedConnectorAccount(QString itemId, QString targetFolderId) {
    return _unshareSharedItem(MovedItemKind::connectorAccount, std::move(itemId), std::move(targetFolderId));
}
