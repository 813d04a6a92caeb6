// Folders of the personal vault: creation, renaming, deletion of a whole tree
// and the sharing of a folder as a new shared vault, with the copies of
// elements into another log that the moves use as well.

#include "business_logic/business_state/exceptions/ConnectorExceptions.h"
#include "business_logic/business_state/exceptions/FolderMoveExceptions.h"
#include "business_logic/business_state/exceptions/SharedVaultExceptions.h"
#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/external_models/element_id/ElementId.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace {

// A shared vault placed in a folder of another log shows in that folder: its
// root as a sub-folder, the item of a one-element shared vault as an item.
// The id of that shared vault's root when the element is one of them.
std::optional<QString> folderWalkPlacedSharedVault(const QString& walkedFolderId, const CredentialElementState& child,
                                                   bool isSharedRoot) {
    // An id without a shared vault's prefix belongs to the vault's own log, so it cannot be a
    // placed shared vault.
    if (!elementid::isShared(child.id())) return std::nullopt;
    // Other elements of a shared vault only follow its root or its single item, which alone stand
    // for the shared vault as a whole.
    if (!isSharedRoot && !child.isOneElementSharedVault()) return std::nullopt;
    const QString childVault = elementid::parentSharedVaultID(child.id());
    // A child of the same shared vault as the walked folder is plain content of it. Walking
    // "1_4/2_3", the child "1_4/2_5" gives nothing; walking "1_2", the item "1_4/2_5" of a
    // one-element shared vault gives "1_4/" followed by kRoot.
    if (elementid::isShared(walkedFolderId) && elementid::parentSharedVaultID(walkedFolderId) == childVault) {
        return std::nullopt;
    }
    return childVault + QStringLiteral("/") + elementid::kRoot;
}

}  // namespace

// ---- look-ups ---------------------------------------------------------------------

FolderStatePtr PersoVaultEngine::_requireFolder(const PersoVaultStateUnlocked& state, const QString& folderId) {
    // Searches the state it is given, not the queue: a folder queued after that state was built is
    // unknown here until the next rebuild.
    const auto found = std::find_if(state.folders.begin(), state.folders.end(),
                                    [&folderId](const FolderStatePtr& f) { return f->id() == folderId; });
    if (found == state.folders.end()) throw UnknownElementException();
    return *found;
}

void PersoVaultEngine::_requireTargetFolder(const PersoVaultStateUnlocked& state, const QString& targetId) const {
    if (targetId == elementid::kRoot) return;
    if (elementid::isShared(targetId)) {
        // Called for its check alone: the shared vault must be registered before its root is
        // accepted without a look-up.
        requireSharedVault(elementid::parentSharedVaultID(targetId));
        // The root of a shared vault is accepted without a folder in the state, because an empty
        // one has none to show. Any other folder, shared or not, must be found below.
        if (elementid::elementIDInSharedVault(targetId) == elementid::kRoot) return;
    }
    _requireFolder(state, targetId);
}

// ---- creation and renaming ------------------------------------------------------------

QCoro::Task<QString> PersoVaultEngine::createFolder(QString name, QString parentID) {
    // Keeps the engine alive while the coroutine is suspended, even if the caller lets go of its
    // own reference.
    const auto self = shared_from_this();
    const PersoVaultStateUnlockedPtr state = _requireUnlockedItems();
    _requireTargetFolder(*state, parentID);
    const bool shared = elementid::isShared(parentID);
    // The id comes from the counter of the log that will hold the folder, since each log numbers
    // its own elements.
    const QString id = shared ? requireSharedVault(elementid::parentSharedVaultID(parentID))->nextSharedElementID()
                              : _nextElementID();
    try {
        // Written on this device before it is sent, or not made.
        auto queuing = _queueInLogOf(parentID, FolderCreationEvent{id, name, elementid::elementIDInSharedVault(parentID)},
                                     true);
        co_await std::move(queuing);
    } catch (...) {
        // The failed event may have been in the queue for a while, so the state is built again
        // from what is left. Without rawContent the vault was locked during the wait and there is
        // nothing to build from.
        if (rawContent) _rebuildFullState();
        throw;
    }
    if (rawContent) _rebuildFullState();
    // For a shared parent this is the id inside the shared vault, without its prefix, unlike the
    // id _queueFolderCreation returns.
    co_return id;
}

QCoro::Task<> PersoVaultEngine::editFolderName(QString folderId, QString name) {
    const auto self = shared_from_this();
    const PersoVaultStateUnlockedPtr state = _requireUnlockedItems();
    const bool shared = elementid::isShared(folderId);
    const QString innerId = elementid::elementIDInSharedVault(folderId);
    // The root takes its own path: renaming it changes the shared vault's name, needs ownership
    // and skips the look-up among the folders.
    const bool sharedVaultRoot = shared && innerId == elementid::kRoot;
    if (shared) {
        const PersoSharedVaultOrchestratorPtr& vault = requireSharedVault(elementid::parentSharedVaultID(folderId));
        // No server knows who owns a personal shared vault: its name is the owners' to change.
        if (sharedVaultRoot) vault->requireOwner(QStringLiteral("You must be owner to rename a shared vault."));
    }
    // A shared vault's root need not show as a folder (an empty log, a one-element vault).
    if (!sharedVaultRoot) _requireFolder(*state, folderId);
    try {
        // A shared vault's root renames the shared vault.
        TessarynEvent event = sharedVaultRoot
                                  ? TessarynEvent(SharedVaultNameEditionEvent{name})
                                  : TessarynEvent(FolderEditionEvent{innerId, name, itemEventClock()});
        // folderId still carries its prefix here, as it chooses the log, while the event inside
        // carries only innerId, or no id at all for a root.
        auto queuing = _queueInLogOf(folderId, std::move(event), true);
        co_await std::move(queuing);
    } catch (...) {
        if (rawContent) _rebuildFullState();
        throw;
    }
    if (rawContent) _rebuildFullState();
}

// ---- deletion ------------------------------------------------------------------------

QCoro::Task<> PersoVaultEngine::deleteFolder(QString folderId, bool withSync, bool deleteAtPartner,
                                             bool withStateRebuild) {
    const auto self = shared_from_this();
    const PersoVaultStateUnlockedPtr state = _requireUnlockedItems();
    if (elementid::isShared(folderId)) requireSharedVault(elementid::parentSharedVaultID(folderId));
    _requireFolder(*state, folderId);
    // Taken before the walk, so that saveChangesSince answers for the changes the walk notes: it
    // throws for a failure to save those, not for one that touched only older changes.
    const UnsavedChanges::Mark mark = UnsavedChanges::now();
    // A failure inside the walk stops it without a rebuild.
    auto visited = std::make_shared<QSet<QString>>();
    // The walk only queues. With withSync false nothing after it writes or sends the deletions,
    // which is then left to the caller.
    auto deleting = _queueFolderTreeDeletion(state, folderId, deleteAtPartner, visited);
    co_await std::move(deleting);
    // The one synchronisation of the whole tree, once it is written on this device.
    try {
        if (withSync) {
            auto saving = saveChangesSince(mark);
            co_await std::move(saving);
        }
        // The deletion of a shared folder waits in its shared vault's queue, so that log is the
        // one to synchronise. The vault is looked up again because it may have been dropped while
        // the changes were being saved.
        if (withSync && elementid::isShared(folderId)) {
            const PersoSharedVaultOrchestratorPtr vault = requireSharedVault(elementid::parentSharedVaultID(folderId));
            auto syncing = vault->synchronizeSharedVault();
            co_await std::move(syncing);
        } else if (withSync) {
            auto syncing = launchDeviceSynchro();
            co_await std::move(syncing);
        }
    } catch (...) {
        if (withStateRebuild && rawContent) _rebuildFullState();
        throw;
    }
    if (withStateRebuild && rawContent) _rebuildFullState();
}

QCoro::Task<> PersoVaultEngine::_queueFolderTreeDeletion(PersoVaultStateUnlockedPtr state, QString folderId,
                                                         bool deleteAtPartner, std::shared_ptr<QSet<QString>> visited) {
    // Goes depth first through the state taken at the start: items, then sub-folders, then the
    // folder itself. The queued deletions do not alter the lists being walked. The parameters are
    // held by value or shared pointer, so they outlive each suspension.
    const auto self = shared_from_this();
    // Marked before its children are looked at, so folders that name each other as parents cannot
    // make the walk endless.
    visited->insert(folderId);
    // A shared vault placed here goes to the top, once; nothing of it is deleted.
    const auto moveToTopIfPlaced = [&](const CredentialElementState& child, bool isSharedRoot) {
        const std::optional<QString> root = folderWalkPlacedSharedVault(folderId, child, isSharedRoot);
        if (!root) return false;
        // visited also holds the roots already moved, across the whole recursion, so a shared
        // vault met twice gets one move. The answer is true either way, because the caller must
        // skip the child in both cases.
        if (!visited->contains(*root)) {
            visited->insert(*root);
            const TessarynEvent toTop = SharedVaultMoveToFolder{elementid::parentSharedVaultID(*root), elementid::kRoot};
            // The place of a shared vault is an event of the vault's own log, even when the walked
            // folder is shared. It is noted under the empty log name so that saveChangesSince
            // writes that log.
            addEvent(toTop);
            _noteChange(QString(), {toTop});
        }
        return true;
    };

    for (const InternetAccountStatePtr& account : state->listInternetAccountsWithParentID(folderId)) {
        if (moveToTopIfPlaced(*account, false)) continue;
        auto deleting = deleteInternetAccount(account->id(), false, false);
        co_await std::move(deleting);
    }
    for (const ConnectorAccountStatePtr& account : state->listConnectorAccountsWithParentID(folderId)) {
        if (moveToTopIfPlaced(*account, false)) continue;
        auto deleting = deleteConnectorAccount(account, false, false, deleteAtPartner, false);
        const DeletionStatus status = co_await std::move(deleting);
        // The status matters only when the partner was asked; otherwise the account counts as
        // deleted whatever it says.
        if (!deleteAtPartner || status == DeletionStatus::done) continue;
        // Kept by its partner: neither copied nor left below a deleted folder,
        // it moves to the root of the log that holds it.
        const QString root = elementid::isShared(account->id())
                                 ? elementid::parentSharedVaultID(account->id()) + QStringLiteral("/") + elementid::kRoot
                                 : elementid::kRoot;
        // When the folder being deleted is itself the root of a shared vault, the account already
        // stands there and needs no move.
        if (account->parentID() != root) {
            auto keeping = moveConnectorAccount(account->id(), root, false, false);
            co_await std::move(keeping);
        }
        // Reported instead of thrown: one account its partner keeps must not stop the deletion of
        // the rest of the tree.
        reportException(std::make_exception_ptr(ConnectorAccountKeptByPartnerException(toString(status))),
                        QStringLiteral("PersoEventMethods.deleteFolder"));
    }
    for (const SecureCodeStatePtr& code : state->listCodesWithParentID(folderId)) {
        if (moveToTopIfPlaced(*code, false)) continue;
        auto deleting = deleteSecureCode(code->id(), false, false);
        co_await std::move(deleting);
    }
    for (const FolderStatePtr& sub : state->listFoldersWithParentID(folderId)) {
        if (visited->contains(sub->id())) continue;
        // A sub-folder that is the root of another shared vault is moved and never entered, so the
        // walk does not reach that vault's elements.
        if (moveToTopIfPlaced(*sub, sub->isSharedVault())) continue;
        auto deleting = _queueFolderTreeDeletion(state, sub->id(), deleteAtPartner, visited);
        co_await std::move(deleting);
    }

    // Queued after everything the folder held. If an earlier step throws, this line is not reached
    // and the folder stays, with the deletions queued before it still in the queue.
    auto queuing = _queueInLogOf(folderId, FolderDeletionEvent{elementid::elementIDInSharedVault(folderId)}, false);
    co_await std::move(queuing);
}

// ---- copies into another log --------------------------------------------------------

QString PersoVaultEngine::_createFolderInSharedFolder(const QString& sharedVaultId, const FolderState& folder,
                                                      const QString& parentId) {
    // Like the three functions after it, takes and returns ids as they are inside the shared
    // vault, without prefix, and only adds to its queue: writing and sending are left to the
    // caller.
    const PersoSharedVaultOrchestratorPtr& vault = requireSharedVault(sharedVaultId);
    const QString id = vault->nextSharedElementID();
    vault->addEvent(FolderCreationEvent{id, folder.name(), parentId});
    return id;
}

QString PersoVaultEngine::_createAccountInSharedFolder(const QString& sharedVaultId,
                                                       const InternetAccountState& account, const QString& parentId) {
    const PersoSharedVaultOrchestratorPtr& vault = requireSharedVault(sharedVaultId);
    const QString id = vault->nextSharedElementID();
    // A copy is a new creation with a fresh id and the present date; the original's id appears
    // nowhere in it. Callers that need the link keep it in a SharedElementCopy.
    vault->addEvent(InternetAccountCreationEvent{id, account.name(), account.urls(), account.login(),
                                                 account.password(), account.note(), account.totp(), parentId,
                                                 itemEventClock()});
    return id;
}

QString PersoVaultEngine::_createConnectorAccountInSharedFolder(const QString& sharedVaultId,
                                                                const ConnectorAccountState& account,
                                                                const QString& parentId) {
    const PersoSharedVaultOrchestratorPtr& vault = requireSharedVault(sharedVaultId);
    const QString id = vault->nextSharedElementID();
    vault->addEvent(ConnectorAccountCreationEvent{id, account.name(), account.url(), account.userId(),
                                                  account.password(), account.note(), parentId, itemEventClock(),
                                                  account.accountData()});
    return id;
}

QString PersoVaultEngine::_createSecureCodeInSharedFolder(const QString& sharedVaultId, const SecureCodeState& code,
                                                          const QString& parentId) {
    const PersoSharedVaultOrchestratorPtr& vault = requireSharedVault(sharedVaultId);
    const QString id = vault->nextSharedElementID();
    // Unlike the two account creations, this event carries no date.
    vault->addEvent(SecureCodeCreationEvent{id, code.name(), code.code(), parentId, code.note()});
    return id;
}

QString PersoVaultEngine::_queueItemCopy(MovedItemKind kind, const CredentialElementState& item,
                                         const QString& targetId) {
    // kind must match the real type of item: the casts below are to references and throw
    // std::bad_cast otherwise, here after an id has already been drawn.
    if (elementid::isShared(targetId)) {
        const QString sharedVaultId = elementid::parentSharedVaultID(targetId);
        const QString parentId = elementid::elementIDInSharedVault(targetId);
        QString id;
        switch (kind) {
            case MovedItemKind::internetAccount:
                id = _createAccountInSharedFolder(sharedVaultId, dynamic_cast<const InternetAccountState&>(item),
                                                  parentId);
                break;
            case MovedItemKind::secureCode:
                id = _createSecureCodeInSharedFolder(sharedVaultId, dynamic_cast<const SecureCodeState&>(item),
                                                     parentId);
                break;
            case MovedItemKind::connectorAccount:
                id = _createConnectorAccountInSharedFolder(
                    sharedVaultId, dynamic_cast<const ConnectorAccountState&>(item), parentId);
                break;
        }
        // Callers get the id as the state shows it: copy "2_9" in shared vault "1_4" comes back as
        // "1_4/2_9". In the vault's own log the bare "2_9" is returned.
        return sharedVaultId + QStringLiteral("/") + id;
    }
    const QString id = _nextElementID();
    switch (kind) {
        case MovedItemKind::internetAccount: {
            const auto& account = dynamic_cast<const InternetAccountState&>(item);
            addEvent(InternetAccountCreationEvent{id, account.name(), account.urls(), account.login(),
                                                  account.password(), account.note(), account.totp(), targetId,
                                                  itemEventClock()});
            break;
        }
        case MovedItemKind::secureCode: {
            const auto& code = dynamic_cast<const SecureCodeState&>(item);
            addEvent(SecureCodeCreationEvent{id, code.name(), code.code(), targetId, code.note()});
            break;
        }
        case MovedItemKind::connectorAccount: {
            const auto& account = dynamic_cast<const ConnectorAccountState&>(item);
            addEvent(ConnectorAccountCreationEvent{id, account.name(), account.url(), account.userId(),
                                                   account.password(), account.note(), targetId, itemEventClock(),
                                                   account.accountData()});
            break;
        }
    }
    return id;
}

QString PersoVaultEngine::_queueFolderCreation(const FolderState& folder, const QString& targetId) {
    // Creates only the folder, by name; its content is copied by _queueFolderTreeCopy, which uses
    // the id returned here as its next target.
    if (elementid::isShared(targetId)) {
        const QString sharedVaultId = elementid::parentSharedVaultID(targetId);
        return sharedVaultId + QStringLiteral("/") +
               _createFolderInSharedFolder(sharedVaultId, folder, elementid::elementIDInSharedVault(targetId));
    }
    const QString id = _nextElementID();
    addEvent(FolderCreationEvent{id, folder.name(), targetId});
    return id;
}

void PersoVaultEngine::_queueFolderTreeCopy(const PersoVaultStateUnlocked& state, const QString& folderId,
                                            const QString& targetId, QSet<QString>& visited,
                                            std::vector<SharedElementCopy>* copies) {
    // The folder itself is not copied here: the caller has made its copy, targetId, and recorded
    // that pair if it needs it.
    visited.insert(folderId);
    const auto noteCopy = [copies](const QString& elementId, const QString& copyId) {
        // copies may be null when the caller does not need to know which copy belongs to which
        // element.
        if (!copies) return;
        const bool shared = elementid::isShared(copyId);
        // The original keeps its full id while the copy's id loses any prefix, so it can be
        // compared with the ids in the target log's own creation events.
        copies->push_back({elementId, shared ? elementid::elementIDInSharedVault(copyId) : copyId});
    };
    // Placed shared vaults are not copied: the source's deletion moves them to the top.
    for (const InternetAccountStatePtr& account : state.listInternetAccountsWithParentID(folderId)) {
        if (folderWalkPlacedSharedVault(folderId, *account, false)) continue;
        noteCopy(account->id(), _queueItemCopy(MovedItemKind::internetAccount, *account, targetId));
    }
    for (const ConnectorAccountStatePtr& account : state.listConnectorAccountsWithParentID(folderId)) {
        if (folderWalkPlacedSharedVault(folderId, *account, false)) continue;
        noteCopy(account->id(), _queueItemCopy(MovedItemKind::connectorAccount, *account, targetId));
    }
    for (const SecureCodeStatePtr& code : state.listCodesWithParentID(folderId)) {
        if (folderWalkPlacedSharedVault(folderId, *code, false)) continue;
        noteCopy(code->id(), _queueItemCopy(MovedItemKind::secureCode, *code, targetId));
    }
    for (const FolderStatePtr& sub : state.listFoldersWithParentID(folderId)) {
        if (visited.contains(sub->id())) continue;
        if (folderWalkPlacedSharedVault(folderId, *sub, sub->isSharedVault())) continue;
        // The creation is queued before the content, whose events name copyId as their parent. It
        // also puts each folder's pair ahead of those below it, an order
        // _queueSharedElementsDeletion relies on.
        const QString copyId = _queueFolderCreation(*sub, targetId);
        noteCopy(sub->id(), copyId);
        _queueFolderTreeCopy(state, sub->id(), copyId, visited, copies);
    }
}

// ---- the elements of a sharing leave the vault ------------------------------------------

std::vector<TessarynEvent> PersoVaultEngine::_queueSharedElementsDeletion(const PersoVaultStateUnlocked& state,
                                                                         const PendingSharing& sharing,
                                                                         const std::optional<QSet<QString>>& landed,
                                                                         QSet<QString>& sharedLogs) {
    // Holds the events put in the vault's own queue, so that _endSharing can withdraw exactly
    // these if the write fails. Events for shared vaults are not in it; sharedLogs names those
    // logs for the caller to write and synchronise.
    std::vector<TessarynEvent> own;
    QSet<QString> deleted;
    const auto queueOwn = [&](TessarynEvent event) {
        addEvent(event);
        own.push_back(std::move(event));
    };
    const auto queue = [&](const QString& id, TessarynEvent event) {
        // Full ids are kept here, prefix included, because the folder check below compares them
        // with the ids of the state.
        deleted.insert(id);
        if (!elementid::isShared(id)) {
            queueOwn(std::move(event));
            return;
        }
        const QString log = elementid::parentSharedVaultID(id);
        requireSharedVault(log)->addEvent(std::move(event));
        sharedLogs.insert(log);
    };
    const auto idInLog = [](const QString& id) {
        return elementid::isShared(id) ? elementid::elementIDInSharedVault(id) : id;
    };
    const auto holds = [](const auto& list, const QString& id) {
        return std::any_of(list.begin(), list.end(), [&id](const auto& e) { return e->id() == id; });
    };

    // What changed in an element since its copy was made reaches the copy
    // first; what cannot reach it stays.
    const QSet<QString> kept = _carryOntoSharedCopies(state, sharing, landed, sharedLogs, own);

    std::vector<FolderStatePtr> folders;
    for (const SharedElementCopy& copy : sharing.copies) {
        // Without landed every copy counts as arrived, as when _shareInNewSharedVault has just
        // made them all. Otherwise an element whose copy is not in the set stays in the vault.
        if (landed && !landed->contains(copy.copyId)) continue;
        const QString& id = copy.elementId;
        if (kept.contains(id)) continue;
        // The pair holds only ids, so the kind is found by looking through the state. An element
        // deleted meanwhile is in no list and nothing is queued for it.
        if (holds(state.internetAccounts, id)) {
            queue(id, InternetAccountDeletionEvent{idInLog(id)});
        } else if (holds(state.secureCodes, id)) {
            queue(id, SecureCodeDeletionEvent{idInLog(id)});
        } else if (holds(state.connectorAccounts, id)) {
            // Its partner is not asked: the account lives on in the copy.
            queue(id, ConnectorAccountDeletionEvent{idInLog(id)});
        } else {
            const auto folder = std::find_if(state.folders.begin(), state.folders.end(),
                                             [&id](const FolderStatePtr& f) { return f->id() == id; });
            // Folders are only gathered here, since whether one can go depends on what happens to
            // all its content.
            if (folder != state.folders.end() && !(*folder)->isSharedVault()) folders.push_back(*folder);
        }
    }
    // Copied in walk order, parents first: walked backwards, the deepest go
    // first. A folder goes when all it holds goes, a shared vault placed in
    // it moving to the top as a deletion of the folder moves it.
    QSet<QString> toTop;
    // For A holding B holding C, the copies stand as A, B, C and are handled as C, B, A: C is
    // already in deleted when B is checked, and B when A is.
    for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) {
        const QString& id = (*folder)->id();
        bool emptied = true;
        QStringList placed;
        const auto check = [&](const CredentialElementState& child, bool isSharedRoot) {
            if (deleted.contains(child.id())) return;
            if (const std::optional<QString> root = folderWalkPlacedSharedVault(id, child, isSharedRoot)) {
                placed << *root;
                return;
            }
            // Something stays in the folder: an element kept above, or one added after the copies
            // were made. If F holds the copied 1_5 and the newer 1_9, F stays for 1_9, and so does
            // F's parent, because F never enters deleted.
            emptied = false;
        };
        for (const InternetAccountStatePtr& account : state.listInternetAccountsWithParentID(id)) {
            check(*account, false);
        }
        for (const ConnectorAccountStatePtr& account : state.listConnectorAccountsWithParentID(id)) {
            check(*account, false);
        }
        for (const SecureCodeStatePtr& code : state.listCodesWithParentID(id)) check(*code, false);
        for (const FolderStatePtr& sub : state.listFoldersWithParentID(id)) check(*sub, sub->isSharedVault());
        if (!emptied) continue;
        // The moves are queued only once the folder is known to go, and ahead of its deletion. A
        // folder that stays keeps the shared vaults placed in it.
        for (const QString& root : placed) {
            if (toTop.contains(root)) continue;
            toTop.insert(root);
            queueOwn(SharedVaultMoveToFolder{elementid::parentSharedVaultID(root), elementid::kRoot});
        }
        queue(id, FolderDeletionEvent{idInLog(id)});
    }
    return own;
}

// ---- sharing a folder ---------------------------------------------------------------

QCoro::Task<> PersoVaultEngine::makeFolderShared(QString folderId, QString folderName, QString myName,
                                                 QString parentID) {
    const auto self = shared_from_this();
    const PersoVaultStateUnlockedPtr state = _requireUnlockedItems();
    // The refusals come before anything is created on the server or queued, so a refused call
    // leaves no trace.
    if (elementid::isShared(folderId)) throw FolderAlreadySharedError();
    _requireFolder(*state, folderId);
    // Asked again while its sharing is remembered: nothing is copied twice.
    if (const PendingSharing* pending = _sharingHolding(folderId)) {
        // The id is passed by value: pending points into pendingSharings, which may change during
        // the wait, and is not used after it.
        auto waiting = _awaitRememberedSharing(pending->sharedVaultId);
        co_await std::move(waiting);
        co_return;
    }
    if (state->hasSharedVaultChild(folderId)) throw CannotShareAFolderAlreadyContainingASharedFolder();
    // A shared parentID is checked as well but gives no placement: _shareInNewSharedVault then
    // gets std::nullopt and queues no SharedVaultMoveToFolder.
    _requireTargetFolder(*state, parentID);

    // The copies, from the state as it was when the call began; the folder
    // itself becomes the shared vault's root.
    auto sharing = _shareInNewSharedVault(
        SharedElementKind::folder,
        [this, state, folderId](const QString& sharedRoot) {
            // The folder's own pair must come first: _carryOntoSharedCopies takes the first pair
            // for the element asked, whose shared vault follows it if it was moved, and the
            // deletion needs parents before children.
            std::vector<SharedElementCopy> copies{{folderId, elementid::kRoot}};
            QSet<QString> visited;
            // Runs later, after the lock and the server have been waited for. The captured pointer
            // keeps the old state alive until then, and edits made since are carried onto the
            // copies by _carryOntoSharedCopies.
            _queueFolderTreeCopy(*state, folderId, sharedRoot, visited, &copies);
            return copies;
        },
        std::move(folderName), std::move(myName),
        elementid::isShared(parentID) ? std::nullopt : std::optional<QString>(parentID));
    co_await std::move(sharing);
}
