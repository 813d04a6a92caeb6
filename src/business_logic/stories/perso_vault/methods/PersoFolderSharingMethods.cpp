// Sharing one item in a shared vault of its own, and giving a shared folder or
// a shared item back to the vault.

#include "business_logic/business_state/app_indicators/SyncLock.h"
#include "business_logic/business_state/exceptions/FolderMoveExceptions.h"
#include "business_logic/business_state/exceptions/SharedVaultExceptions.h"
#include "business_logic/business_state/exceptions/SharedVaultMemberExceptions.h"
#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/external_models/element_id/ElementId.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/stories/offline/SynchronisationPostponed.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace {

const QString kFolderSharingOwnerOnly = QStringLiteral("You must be owner to revoke recipients from a vault.");
const QString kUnsharingContext = QStringLiteral("SharedVaultMethods.finishUnsharing");

}  // namespace

// ---- one item, one shared vault ------------------------------------------------------

QCoro::Task<> PersoVaultEngine::_setupSharedVaultWithUniqueItem(MovedItemKind kind, QString itemId, QString folderId,
                                                                QString myName) {
    const auto self = shared_from_this();
    // Every refusal before the shared vault is created.
    const PersoVaultStateUnlockedPtr state = _requireUnlockedItems();
    _requireMovedItem(*state, kind, itemId);
    if (elementid::isShared(itemId)) requireSharedVault(elementid::parentSharedVaultID(itemId));
    if (elementid::isShared(folderId)) throw MoveSharedVaultInsideSharedVaultException();
    _requireTargetFolder(*state, folderId);

    auto creating = createSharedVault(std::nullopt, std::move(myName), false);
    const QString sharedVaultId = co_await std::move(creating);
    const QString sharedRoot = sharedVaultId + QStringLiteral("/") + elementid::kRoot;
    auto placing = moveSharedVaultIntoFolder(sharedRoot, folderId, false);
    co_await std::move(placing);
    // As for a shared folder, a failed upload of the copy does not stop the
    // sharing: kept for the shared vault's next synchronisation, the item
    // already left the vault.
    try {
        auto moving = _moveItem(kind, itemId, sharedRoot, true, true);
        co_await std::move(moving);
    } catch (const MoveFinishedAtNextSynchronisationException&) {
    }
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
    std::exception_ptr refusal;
    if (vault) {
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
    const bool drop = vault && !refusal && still && *still == vault;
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
    co_return drop;
}

QCoro::Task<> PersoVaultEngine::unshareFolder(QString folderId, QString targetFolderId) {
    const auto self = shared_from_this();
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
