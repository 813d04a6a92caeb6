// Moves of items and folders: one move event inside one log, a copy under a
// new id (then, when asked, the source's deletion) from one log to another.

#include "business_logic/business_state/exceptions/FolderMoveExceptions.h"
#include "business_logic/business_state/exceptions/SharedVaultExceptions.h"
#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/business_state/app_indicators/SyncLock.h"
#include "business_logic/external_models/element_id/ElementId.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

// The shared vault holding an id; empty for the vault's own elements.
QString moveLogOf(const QString& id) {
    // The empty string stands for the vault's own log in the rest of the code, so comparing two
    // results tells whether a source and a target share a log.
    return elementid::isShared(id) ? elementid::parentSharedVaultID(id) : QString();
}

// The id as the log holding it knows it.
QString moveIdInLog(const QString& id) {
    // An event stored in a shared vault's log carries that vault's own ids, so both the element
    // and its new parent go through here before a move event is built.
    return elementid::isShared(id) ? elementid::elementIDInSharedVault(id) : id;
}

// A template because the three item lists hold different state types; the match is returned as a
// pointer to their common base, or null when no id matches.
template <class List>
std::shared_ptr<const CredentialElementState> moveFindIn(const List& list, const QString& id) {
    const auto found = std::find_if(list.begin(), list.end(), [&id](const auto& e) { return e->id() == id; });
    if (found == list.end()) return nullptr;
    return *found;
}

// True when the folder lies in the subtree of `ancestorId` (or is it).
bool moveLiesBelow(const PersoVaultStateUnlocked& state, const QString& folderId, const QString& ancestorId) {
    // Ids already visited end the walk; folders whose parent links form a circle would otherwise
    // keep it looping.
    QSet<QString> seen;
    QString current = folderId;
    // The walk climbs from the folder towards the root. With A under the root, B in A and C in B,
    // asking whether C lies below A visits C, B, then A and gives true; asking whether A lies
    // below C visits A, reaches the root and gives false. The root itself is never compared, so
    // starting there gives false at once.
    while (current != elementid::kRoot && !seen.contains(current)) {
        if (current == ancestorId) return true;
        seen.insert(current);
        const auto found = std::find_if(state.folders.begin(), state.folders.end(),
                                        [&current](const FolderStatePtr& f) { return f->id() == current; });
        // A parent missing from the state ends the chain, and the folder counts as lying outside
        // the subtree.
        if (found == state.folders.end()) return false;
        current = (*found)->parentID();
    }
    return false;
}

const QString kMoveContext = QStringLiteral("PersoEventMethods.move");

}  // namespace

std::shared_ptr<const CredentialElementState> PersoVaultEngine::_requireMovedItem(const PersoVaultStateUnlocked& state,
                                                                                 MovedItemKind kind,
                                                                                 const QString& itemId) {
    std::shared_ptr<const CredentialElementState> item;
    switch (kind) {
        case MovedItemKind::internetAccount: item = moveFindIn(state.internetAccounts, itemId); break;
        case MovedItemKind::secureCode: item = moveFindIn(state.secureCodes, itemId); break;
        case MovedItemKind::connectorAccount: item = moveFindIn(state.connectorAccounts, itemId); break;
    }
    // Only the list of the given kind was searched, so an existing id passed with the wrong kind
    // ends here too.
    if (!item) throw UnknownElementException();
    return item;
}

// `decidingId` only selects the log; the event must already carry the ids that log uses. The event
// is queued and noted in either case, but saved and synchronised here only with `withSync`.
QCoro::Task<> PersoVaultEngine::_queueInLogOf(QString decidingId, TessarynEvent event, bool withSync) {
    // Keeps the engine alive while the coroutine is suspended. The parameters are taken by value
    // for a like reason: a reference could dangle after the first suspension.
    const auto self = shared_from_this();
    // Taken before the event is queued and noted, so that the save below, which covers changes
    // since this mark, includes it.
    const UnsavedChanges::Mark mark = UnsavedChanges::now();
    const QString log = moveLogOf(decidingId);
    if (log.isEmpty()) {
        addEvent(event);
    } else {
        requireSharedVault(log)->addEvent(event);
    }
    _noteChange(log, {std::move(event)});
    if (!withSync) co_return;
    // On this device before anything may send it.
    auto saving = saveChangesSince(mark);
    co_await std::move(saving);
    // Reached only when the save succeeded; a failed save throws out of the await above and
    // nothing is sent.
    if (log.isEmpty()) {
        auto syncing = launchDeviceSynchro();
        co_await std::move(syncing);
    } else {
        // The shared vault is looked up again rather than kept from above, since the map may have
        // changed during the save.
        auto syncing = requireSharedVault(log)->synchronizeSharedVault();
        co_await std::move(syncing);
    }
}

// The events must already be in the queue: this only notes them as changes and saves. On failure
// `alsoTakeBack` may undo what the caller changed beside the queue; it runs only for the vault's
// own log, while the content is still there, and before the failure is rethrown.
QCoro::Task<> PersoVaultEngine::_writeQueuedOrTakeBack(QString sharedVaultId, std::vector<TessarynEvent> queued,
                                                        std::function<void()> alsoTakeBack) {
    const auto self = shared_from_this();
    const UnsavedChanges::Mark mark = UnsavedChanges::now();
    _noteChange(sharedVaultId, std::move(queued));
    std::exception_ptr failure;
    try {
        auto saving = saveChangesSince(mark);
        co_await std::move(saving);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    // Taken back (saveChangesSince): what went with them goes too.
    if (sharedVaultId.isEmpty() && rawContent && alsoTakeBack) alsoTakeBack();
    std::rethrow_exception(failure);
}

QCoro::Task<> PersoVaultEngine::_syncLogOf(QString targetId) {
    const auto self = shared_from_this();
    if (!elementid::isShared(targetId)) {
        auto syncing = launchDeviceSynchro();
        co_await std::move(syncing);
        co_return;
    }
    const QString sharedVaultId = elementid::parentSharedVaultID(targetId);
    // A copy of the pointer, not a reference into the map: it keeps the orchestrator alive during
    // the await and gives the check below something to compare with.
    const PersoSharedVaultOrchestratorPtr vault = requireSharedVault(sharedVaultId);
    auto syncing = vault->synchronizeSharedVault();
    const bool revoked = co_await std::move(syncing);
    // Looked up after the await because the synchronisation may have changed the map. A missing
    // entry, or another orchestrator under the same id, counts as lost access just like an
    // explicit revocation.
    const PersoSharedVaultOrchestratorPtr* still = sharedVaults.find(sharedVaultId);
    if (revoked || !still || *still != vault) throw SharedVaultAccessRevokedException();
}

// ---- copies sent, sources deleted ----------------------------------------------------------

std::vector<TessarynEvent>& PersoVaultEngine::_queueOfLog(const QString& id) {
    // The reference is to the live queue, so use it before the next suspension and don't hold it
    // across one.
    if (elementid::isShared(id)) return requireSharedVault(elementid::parentSharedVaultID(id))->content().eventQueue;
    return requireRawContent().eventQueue;
}

// Expects the copies to be in the target's queue already; `copies` repeats them so that exactly
// these can be noted and, if the write fails, taken back. Failures of the write and of the
// synchronisation come back as a result instead of an exception, which lets the caller decide
// about the sources.
QCoro::Task<MovedCopies> PersoVaultEngine::_sendMovedCopies(QString targetId, std::vector<TessarynEvent> copies) {
    const auto self = shared_from_this();
    // On this device before the server may take them: from then on a failed
    // upload leaves them to the next synchronisation, even after a restart.
    std::exception_ptr writeFailure;
    try {
        auto writing = _writeQueuedOrTakeBack(moveLogOf(targetId), std::move(copies));
        co_await std::move(writing);
    } catch (...) {
        writeFailure = std::current_exception();
    }
    if (writeFailure) {
        // Neither written nor sent, and taken back.
        reportException(writeFailure, kMoveContext);
        co_return MovedCopies::notSavedBecause(writeFailure);
    }

    try {
        auto syncing = _syncLogOf(targetId);
        co_await std::move(syncing);
    } catch (const SharedVaultAccessRevokedException&) {
        // This handler has to stand before the general one, which would otherwise report a revoked
        // target as copies waiting for the next synchronisation.
        co_return MovedCopies::refused;
    } catch (...) {
        // Reported by the synchronisation; the copies wait, written, in the queue.
        co_return MovedCopies::keptForNextSynchronisation;
    }
    co_return MovedCopies::sent;
}

// `queuedBefore` is the length of the target's queue before the copies were added. The caller must
// not suspend between reading it and calling this, or the position may no longer mark the first
// copy.
QCoro::Task<> PersoVaultEngine::_sendCopiesQueuedSince(QString targetId, std::size_t queuedBefore, bool withSync,
                                                         std::function<QCoro::Task<>()> deleteSources) {
    const auto self = shared_from_this();
    const std::vector<TessarynEvent>& queue = _queueOfLog(targetId);
    // With 3 events queued before and 5 added by a folder copy, this takes positions 3 to 7. They
    // are copied out, so nothing below depends on the queue reference after a suspension.
    std::vector<TessarynEvent> copies(queue.begin() + static_cast<std::ptrdiff_t>(queuedBefore), queue.end());
    if (!withSync) {
        // `deleteSources` is not run on this path: the sources are still there on return, and the
        // copies are only recorded if a gathering is under way.
        _noteMovedCopies(targetId, std::move(copies));
        co_return;
    }
    // The sources go once their copies reached the target's log, or are kept
    // there for its next synchronisation.
    auto sending = _sendMovedCopies(targetId, std::move(copies));
    const MovedCopies sent = co_await std::move(sending);
    // The deletion is not started here but handed on together with the outcome of the sending.
    auto ending = finishMoveAcrossVaults(sent, std::move(deleteSources));
    co_await std::move(ending);
}

void PersoVaultEngine::_noteMovedCopies(const QString& targetId, std::vector<TessarynEvent> copies) {
    // Copies for another log, or made while nothing is being gathered, stay in their queue but are
    // not recorded here.
    if (!m_gatheredCopies || m_gatheredCopies->targetLog != moveLogOf(targetId)) return;
    std::move(copies.begin(), copies.end(), std::back_inserter(m_gatheredCopies->copies));
}

// Begins a batch: call this, then the moves without synchronisation, then `sendGatheredCopies`
// with a target in the same log. The batch is tied to the log and not to the folder, so moves into
// two folders of one shared vault gather together. A second call discards the earlier list, though
// not the queued events.
void PersoVaultEngine::gatherMovedCopies(QString targetId) { m_gatheredCopies = GatheredCopies{moveLogOf(targetId), {}}; }

QCoro::Task<MovedCopies> PersoVaultEngine::sendGatheredCopies(QString targetId) {
    const auto self = shared_from_this();
    std::vector<TessarynEvent> copies;
    if (m_gatheredCopies && m_gatheredCopies->targetLog == moveLogOf(targetId)) copies = std::move(m_gatheredCopies->copies);
    // The batch ends before the first suspension, and also when the target's log did not match, so
    // later moves cannot add to a list already being sent.
    m_gatheredCopies.reset();
    // Nothing gathered counts as sent, without any synchronisation. This is also the result for a
    // batch of moves that stayed inside one log, as those make no copies.
    if (copies.empty()) co_return MovedCopies::sent;
    auto sending = _sendMovedCopies(std::move(targetId), std::move(copies));
    const MovedCopies sent = co_await std::move(sending);
    // Done for every outcome of the sending, since a failed write has taken the copies back out of
    // the queue. The content is tested first because it may have gone during the await.
    if (rawContent) _rebuildFullState();
    co_return sent;
}

// ---- items ----------------------------------------------------------------------------

QCoro::Task<> PersoVaultEngine::_moveItem(MovedItemKind kind, QString itemId, QString targetId, bool withSync,
                                          bool withStateRebuild) {
    const auto self = shared_from_this();
    const PersoVaultStateUnlockedPtr state = _requireUnlockedItems();
    const std::shared_ptr<const CredentialElementState> item = _requireMovedItem(*state, kind, itemId);
    const QString sourceLog = moveLogOf(itemId);
    const QString targetLog = moveLogOf(targetId);
    // Called only for its check. This and the target check come before anything is queued, so a
    // refused move leaves no event behind.
    if (!sourceLog.isEmpty()) requireSharedVault(sourceLog);
    _requireTargetFolder(*state, targetId);

    try {
        // Inside one log the item keeps its id and a single move event is enough. Between logs it
        // is created anew in the target's log, and the source needs a deletion of its own.
        if (sourceLog == targetLog) {
            const QString elId = moveIdInLog(itemId);
            const QString parentID = moveIdInLog(targetId);
            const DateTimeValue date = itemEventClock();
            TessarynEvent event = kind == MovedItemKind::internetAccount
                                      ? TessarynEvent(InternetAccountMoveEvent{elId, parentID, date})
                                  : kind == MovedItemKind::secureCode
                                      ? TessarynEvent(SecureCodeMoveEvent{elId, parentID, date})
                                      : TessarynEvent(ConnectorAccountMoveEvent{elId, parentID, date});
            auto queuing = _queueInLogOf(itemId, std::move(event), withSync);
            co_await std::move(queuing);
        } else {
            // Must be read before the copy is queued: it marks where the copy's events begin.
            const std::size_t queued = _queueOfLog(targetId).size();
            _queueItemCopy(kind, *item, targetId);
            // The lambda is no coroutine itself: it returns the task of the method it calls, so
            // its captures need not outlive the call. The captured `this` is kept alive by `self`
            // in this frame.
            auto sending = _sendCopiesQueuedSince(targetId, queued, withSync, [this, kind, itemId]() -> QCoro::Task<> {
                switch (kind) {
                    case MovedItemKind::internetAccount: return deleteInternetAccount(itemId, true, false);
                    case MovedItemKind::secureCode: return deleteSecureCode(itemId, true, false);
                    case MovedItemKind::connectorAccount: break;
                }
                // Its partner is not asked: the account lives on in the copy.
                return _queueInLogOf(itemId, ConnectorAccountDeletionEvent{moveIdInLog(itemId)}, true);
            });
            co_await std::move(sending);
        }
    } catch (...) {
        // The queue may have changed before the failure, so the state is brought back in line with
        // it before the exception goes on.
        if (withStateRebuild && rawContent) _rebuildFullState();
        throw;
    }
    if (withStateRebuild && rawContent) _rebuildFullState();
}

QCoro::Task<> PersoVaultEngine::moveInternetAccount(QString accountId, QString targetId, bool withSync,
                                                    bool withStateRebuild) {
    return _moveItem(MovedItemKind::internetAccount, std::move(accountId), std::move(targetId), withSync,
                     withStateRebuild);
}

QCoro::Task<> PersoVaultEngine::moveSecureCode(QString codeId, QString targetId, bool withSync, bool withStateRebuild) {
    return _moveItem(MovedItemKind::secureCode, std::move(codeId), std::move(targetId), withSync, withStateRebuild);
}

QCoro::Task<> PersoVaultEngine::moveConnectorAccount(QString accountId, QString targetId, bool withSync,
                                                     bool withStateRebuild) {
    return _moveItem(MovedItemKind::connectorAccount, std::move(accountId), std::move(targetId), withSync,
                     withStateRebuild);
}

QCoro::Task<> PersoVaultEngine::_moveConnectorAccountToPersonalRoot(ConnectorAccountStatePtr account,
                                                                    bool withSync) {
    // The last argument switches the rebuild off, so the state does not show the move until a
    // rebuild happens elsewhere.
    auto moving = moveConnectorAccount(account->id(), elementid::kRoot, withSync, false);
    co_await std::move(moving);
}

// ---- folders ----------------------------------------------------------------------------

QCoro::Task<> PersoVaultEngine::moveFolder(QString folderId, QString targetId, bool withSync, bool withStateRebuild) {
    const auto self = shared_from_this();
    const PersoVaultStateUnlockedPtr state = _requireUnlockedItems();
    const QString sourceLog = moveLogOf(folderId);
    const QString targetLog = moveLogOf(targetId);
    if (!sourceLog.isEmpty()) requireSharedVault(sourceLog);
    const FolderStatePtr folder = _requireFolder(*state, folderId);
    _requireTargetFolder(*state, targetId);
    // Also refuses a folder as its own target, since the walk compares its starting folder first.
    // It has to run before the copy, which would otherwise place the new tree inside the tree that
    // is then deleted.
    if (moveLiesBelow(*state, targetId, folderId)) throw FolderMovedIntoItselfException();

    try {
        if (sourceLog == targetLog) {
            auto queuing = _queueInLogOf(
                folderId, FolderMoveEvent{moveIdInLog(folderId), moveIdInLog(targetId), itemEventClock()}, withSync);
            co_await std::move(queuing);
        } else {
            // The tree copied from the state as it was when the call began.
            QSet<QString> visited;
            const std::size_t queued = _queueOfLog(targetId).size();
            // The top folder is queued first because its new id is the parent under which the rest
            // of the tree is copied.
            const QString copyId = _queueFolderCreation(*folder, targetId);
            _queueFolderTreeCopy(*state, folderId, copyId, visited);
            // One deletion of the top folder stands for the whole source tree, and it is handed
            // over to run after the copies were dealt with.
            auto sending = _sendCopiesQueuedSince(targetId, queued, withSync, [this, folderId]() {
                return deleteFolder(folderId, true, false, false);
            });
            co_await std::move(sending);
        }
    } catch (...) {
        if (withStateRebuild && rawContent) _rebuildFullState();
        throw;
    }
    if (withStateRebuild && rawContent) _rebuildFullState();
}

// ---- shared vaults in the tree ----------------------------------------------------------

QCoro::Task<> PersoVaultEngine::moveSharedVaultIntoFolder(QString sharedElementId, QString folderId, bool withSync) {
    const auto self = shared_from_this();
    // The placement is an event in the vault's own log, so the folder has to belong to that log as
    // well.
    if (elementid::isShared(folderId)) throw MoveSharedVaultInsideSharedVaultException();
    requireRawContent();
    if (!elementid::isShared(sharedElementId)) throw UnknownSharedVaultException();
    // Any element id of the shared vault will do as argument; only the vault part of it is used.
    const QString sharedVaultId = elementid::parentSharedVaultID(sharedElementId);
    requireSharedVault(sharedVaultId);
    // Without an unlocked state there is no folder list to check against, and the event is queued
    // with the folder id as given.
    if (const PersoVaultStateUnlockedPtr state = unlockedState()) _requireTargetFolder(*state, folderId);
    const UnsavedChanges::Mark mark = UnsavedChanges::now();
    const TessarynEvent moved = SharedVaultMoveToFolder{sharedVaultId, folderId};
    addEvent(moved);
    _noteChange(QString(), {moved});
    // Without synchronisation the event is queued and noted, but neither saved nor shown in a
    // rebuilt state by this method.
    if (!withSync) co_return;
    auto saving = saveChangesSince(mark);
    co_await std::move(saving);
    auto finishing = syncDeviceThenRebuild();
    co_await std::move(finishing);
}
