// Where things are in a Pro vault: folders, moves inside one vault and between
// vaults (a copy, then the source deleted once the copy is uploaded), the
// placing of shared vaults, the deletions of accounts, codes, connector
// accounts and folders, and the sharing of a whole folder.

#include "business_logic/business_state/app_indicators/SyncLock.h"
#include "business_logic/business_state/app_indicators/TessarynConnectivity.h"
#include "business_logic/business_state/exceptions/ConnectorExceptions.h"
#include "business_logic/business_state/exceptions/SharedVaultExceptions.h"
#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/external_models/element_id/ElementId.h"
#include "business_logic/platform_and_web_services/api/ConnectorApi.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/stories/perso_vault/PersoItemEvents.h"
#include "business_logic/stories/pro_vault/ProVaultEngine.h"
#include "business_logic/stories/shared_vault/pro_shared_vault/ProCreatedElementId.h"
#include "business_logic/stories/shared_vault/pro_shared_vault/ProSharedVaultOrchestrator.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

// The shared vault an id of the state lives in (none for the main vault).
std::optional<int64_t> proFolderVaultOf(const QString& id) {
    // No value stands for the main vault, so two main-vault ids compare equal and callers can tell
    // "same vault" with a plain == on the results.
    if (!elementid::isShared(id)) return std::nullopt;
    return elementid::parentSharedVaultServerId(id);
}

// Linear search by state id over a list of pointers. An unknown id gives the end iterator of the
// list passed in, so the result has to be compared with end() of that same list before it is
// dereferenced.
template <class List>
auto proFolderFind(const List& list, const QString& id) {
    return std::find_if(list.begin(), list.end(), [&id](const auto& element) { return element->id() == id; });
}

// The ids of a list's elements whose parent is folderId, in list order.
template <class List>
std::vector<QString> proFolderChildren(const List& list, const QString& folderId) {
    // Direct children only: the recursive callers go down one level at a time. The ids are copied
    // out, so the result does not depend on the list afterwards.
    std::vector<QString> ids;
    for (const auto& element : list) {
        if (element->parentID() == folderId) ids.push_back(element->id());
    }
    return ids;
}

// Matches by the value of the whole event, not by its address: the copies held by a move and those
// in a queue are separate objects.
bool proFolderQueueHolds(const std::vector<TessarynEvent>& queue, const TessarynEvent& event) {
    return std::find(queue.begin(), queue.end(), event) != queue.end();
}

}  // namespace

// ---- checks ------------------------------------------------------------------------

bool ProVaultEngine::_isOnlineNow() const { return onlineCheck ? onlineCheck() : connectivity().value(); }

ProVaultEngine::ProStatePtr ProVaultEngine::_requireOnlineUnlocked() const {
    // Connectivity is tested before the lock state, so a vault both offline and locked raises the
    // offline error.
    if (!_isOnlineNow()) throw ForbiddenOperationWhenOffline();
    return _requireUnlockedProItems();
}

// Checks that an id can serve as a folder. The main root passes only when the caller allows it: it
// can receive elements, but can be neither renamed, moved nor deleted.
void ProVaultEngine::_requireProFolder(const ProVaultStateUnlocked& state, const QString& folderId,
                                       bool rootAllowed) const {
    if (folderId == elementid::kRoot) {
        if (rootAllowed) return;
        throw UnknownElementException();
    }
    // The root of a shared vault the vault holds (a one-element shared vault shows no folder).
    if (elementid::isShared(folderId) && elementid::elementIDInSharedVault(folderId) == elementid::kRoot) {
        // Looked up in the vaults held, not in the state's folders, because such a root may have
        // no folder entry there. The error names the shared vault rather than an element.
        const std::optional<int64_t> vault = proFolderVaultOf(folderId);
        if (vault && sharedVaults.contains(*vault)) return;
        throw UnknownProSharedVaultError();
    }
    if (proFolderFind(state.folders, folderId) == state.folders.end()) throw UnknownElementException();
}

// Builds the creation event that reproduces an element under a new id and parent, from the values
// in the given state. The parent is an id inside the target vault, not a state id. Callers also
// use it with empty ids and drop the result, just to raise UnknownElementException when the
// element is absent.
TessarynEvent ProVaultEngine::_proCopyEvent(const ProVaultStateUnlocked& state, ProMoveKind kind, const QString& id,
                                            const QString& newId, const QString& parentInTarget) const {
    switch (kind) {
        case ProMoveKind::internetAccount: {
            const auto found = proFolderFind(state.internetAccounts, id);
            if (found == state.internetAccounts.end()) throw UnknownElementException();
            const InternetAccountState& a = **found;
            return InternetAccountCreationEvent{newId,    a.name(), a.urls(),       a.login(),     a.password(),
                                                a.note(), a.totp(), parentInTarget, itemEventClock()};
        }
        case ProMoveKind::secureCode: {
            const auto found = proFolderFind(state.secureCodes, id);
            if (found == state.secureCodes.end()) throw UnknownElementException();
            const SecureCodeState& c = **found;
            return SecureCodeCreationEvent{newId, c.name(), c.code(), parentInTarget, c.note()};
        }
        case ProMoveKind::connectorAccount: {
            const auto found = proFolderFind(state.connectorAccounts, id);
            if (found == state.connectorAccounts.end()) throw UnknownElementException();
            const ConnectorAccountState& c = **found;
            return ConnectorAccountCreationEvent{newId,          c.name(),         c.url(),         c.userId(),
                                                 c.password(),   c.note(),         parentInTarget, itemEventClock(),
                                                 c.accountData()};
        }
    }
    // Reached only by a kind outside the cases above, each of which returns or throws.
    throw UnknownElementException();
}

// Snapshot of a shared vault's refusal counter, to be taken before copies are queued.
// _sendProCopies compares it with the counter after the synchronisation: 2 before and 3 after
// means an upload was refused meanwhile. The main vault and a shared vault not held give 0.
uint64_t ProVaultEngine::_proRefusedUploadsOf(const ProEventTarget& target) const {
    if (!target.sharedVaultId) return 0;
    const auto found = sharedVaults.find(*target.sharedVaultId);
    return found == sharedVaults.end() ? 0 : found->second->refusedUploads;
}

// ---- copies sent, sources deleted ------------------------------------------------------

QCoro::Task<MovedCopies> ProVaultEngine::_sendProCopies(ProEventTarget target, std::vector<TessarynEvent> copies,
                                                        uint64_t refusedBefore) {
    // Synchronises the target, then judges by the queue what became of the copies, not by whether
    // the call threw. They are refused, sent, kept on disk for a later synchronisation, or not
    // saved, in which case they are withdrawn as far as possible. The caller must have appended
    // the copies first.
    const auto self = shared_from_this();
    try {
        auto syncing = _syncProEventTarget(target);
        co_await std::move(syncing);
    } catch (const SharedVaultAccessRevokedException&) {
        co_return MovedCopies::refused;
    } catch (...) {
        // What the copies became is read below; an upload that failed leaves them pending.
        reportCurrentException(QStringLiteral("ProVaultOrchestrator.move"));
    }
    // Chosen after the wait, since the synchronisation may have changed the map of shared vaults.
    // The pointer is used only up to the next co_await; later steps look the vault up again.
    const std::vector<TessarynEvent>* queue = &eventQueue;
    if (target.sharedVaultId) {
        const auto found = sharedVaults.find(*target.sharedVaultId);
        // Dropped with the shared vault, or with an upload the server refused.
        if (found == sharedVaults.end() || found->second->refusedUploads != refusedBefore) {
            co_return MovedCopies::refused;
        }
        queue = &found->second->pendingEvents;
    }
    // One copy still queued is enough to go on: if two of three copies left the queue, the third
    // still has to be written to disk before the source may go.
    if (std::none_of(copies.begin(), copies.end(),
                     [queue](const TessarynEvent& copy) { return proFolderQueueHolds(*queue, copy); })) {
        co_return MovedCopies::sent;
    }
    // Left for the next synchronisation, which finds them again after a
    // restart only in the unsent-edits file.
    std::exception_ptr writeFailure;
    try {
        auto writing = persistPendingEdits();
        co_await std::move(writing);
    } catch (...) {
        // Kept in a variable because the withdrawal below waits for the lock, and co_await is not
        // allowed inside a catch handler.
        writeFailure = std::current_exception();
    }
    if (!writeFailure) co_return MovedCopies::keptForNextSynchronisation;
    reportException(writeFailure, QStringLiteral("ProVaultOrchestrator.move"));
    // Taken back while no synchronisation runs, so that none sends them later;
    // those an unanswered upload carried stay (it may have stored them).
    SyncScope scope = co_await syncLock().acquire();
    if (!target.sharedVaultId) {
        // With an upload still unanswered, the main vault's copies all stay queued: taking one
        // back here could contradict what the server already stored.
        if (m_unansweredUploads.empty()) {
            // Latest first: what the synchronisation applied of them is undone.
            for (auto copy = copies.rbegin(); copy != copies.rend(); ++copy) {
                // Searched again for each copy, because a synchronisation that ran before the lock
                // was obtained may have sent it. A copy no longer queued is left alone.
                const auto found = std::find(eventQueue.begin(), eventQueue.end(), *copy);
                if (found == eventQueue.end()) continue;
                // The undoing event is derived from the queued one, so this comes before the
                // erase, which invalidates the iterator. Going backwards, an account copied into a
                // new folder is undone before that folder.
                if (const std::optional<TessarynEvent> undo = proDeletionUndoing(*found)) {
                    rawProVaultContent().applyEventOrSkip(*undo);
                }
                eventQueue.erase(found);
            }
        }
    } else if (const auto found = sharedVaults.find(*target.sharedVaultId); found != sharedVaults.end()) {
        // The vault is looked up afresh: it may have gone during the waits, and then there is
        // nothing to withdraw.
        found->second->withdrawPendingEvents(copies);
    }
    // The write error travels with the outcome, so the caller can tell why the copies were not
    // kept.
    co_return MovedCopies::notSavedBecause(writeFailure);
}

void ProVaultEngine::_noteProCopies(const ProEventTarget& target, std::vector<TessarynEvent> copies) {
    // Copies are noted only while a gathering is open for the same vault; otherwise they are
    // simply not recorded. For the main vault both ids are empty and compare equal.
    if (!m_gatheredCopies || m_gatheredCopies->sharedVaultId != target.sharedVaultId) return;
    std::move(copies.begin(), copies.end(), std::back_inserter(m_gatheredCopies->copies));
}

// Opens a gathering for several moves into one vault, replacing any earlier one. The order is this
// call, then the moves with withSync false, then sendGatheredCopies with the same target. The
// refusal counter is read here, before the first copy, so that a refusal during the moves is
// noticed too.
void ProVaultEngine::gatherMovedCopies(QString targetId) {
    const ProEventTarget target = _proEventTarget(targetId);
    m_gatheredCopies = ProGatheredCopies{target.sharedVaultId, _proRefusedUploadsOf(target), {}};
}

QCoro::Task<MovedCopies> ProVaultEngine::sendGatheredCopies(QString targetId) {
    const auto self = shared_from_this();
    // Emptied before anything else can throw, so a failed sending does not leave an old gathering
    // open to collect the copies of later moves.
    std::optional<ProGatheredCopies> gathered = std::exchange(m_gatheredCopies, std::nullopt);
    const ProEventTarget target = _proEventTarget(targetId);
    // Nothing gathered for this vault counts as sent: there is no copy whose arrival the caller
    // would have to wait for.
    if (!gathered || gathered->sharedVaultId != target.sharedVaultId || gathered->copies.empty()) {
        co_return MovedCopies::sent;
    }
    auto sending = _sendProCopies(target, std::move(gathered->copies), gathered->refusedBefore);
    const MovedCopies copies = co_await std::move(sending);
    // The synchronisation and a possible withdrawal change the content, so the state is rebuilt
    // whatever the outcome, unless the content is no longer held after the waits.
    if (hasRawProVaultContent()) rebuildFullState();
    co_return copies;
}

// ---- folders --------------------------------------------------------------------------

QCoro::Task<> ProVaultEngine::_queueProEventsThenSync(ProEventTarget target, std::vector<TessarynEvent> events,
                                                     bool withSync, bool rebuild) {
    // Common end of the edits: queue, synchronise if asked, rebuild if asked. Callers that chain
    // several steps pass rebuild false and rebuild once at their own end.
    const auto self = shared_from_this();
    try {
        auto appending = _appendProEvents(target, std::move(events));
        co_await std::move(appending);
        if (withSync) {
            auto syncing = _syncProEventTarget(target);
            co_await std::move(syncing);
        }
    } catch (...) {
        // A failed synchronisation does not mean that nothing changed: the events may already be
        // in the queue. The state is rebuilt before the error goes on to the caller.
        if (rebuild && hasRawProVaultContent()) rebuildFullState();
        throw;
    }
    if (rebuild && hasRawProVaultContent()) rebuildFullState();
}

QCoro::Task<QString> ProVaultEngine::createFolder(QString name, QString parentID) {
    const auto self = shared_from_this();
    const ProStatePtr state = _requireUnlockedProItems();
    // Splits the state id into the vault that receives the event and the id inside that vault; the
    // event carries the latter.
    const ProEventTarget target = _proEventTarget(parentID);
    _requireProFolder(*state, parentID, true);
    const QString newId = _nextProElementID(target);
    auto queueing = _queueProEventsThenSync(target, {FolderCreationEvent{newId, name, target.idInVault}}, true, true);
    co_await std::move(queueing);
    co_return newId;
}

QCoro::Task<> ProVaultEngine::editFolderName(QString folderId, QString name) {
    const auto self = shared_from_this();
    const ProStatePtr state = _requireUnlockedProItems();
    const ProEventTarget target = _proEventTarget(folderId);
    _requireProFolder(*state, folderId, false);
    // A folder of the main vault, or one inside a shared vault, gets an edition event. Only the
    // root of a shared vault falls through to the renaming below, as no folder event describes it.
    if (!target.sharedVaultId || target.idInVault != elementid::kRoot) {
        auto queueing = _queueProEventsThenSync(target, {FolderEditionEvent{target.idInVault, name, itemEventClock()}},
                                                true, true);
        co_await std::move(queueing);
        co_return;
    }
    // A shared vault's root: the shared vault itself is renamed.
    try {
        auto renaming = renameSharedVault(*target.sharedVaultId, name);
        co_await std::move(renaming);
    } catch (...) {
        if (hasRawProVaultContent()) rebuildFullState();
        throw;
    }
}

// ---- moves of accounts, codes and connector accounts -----------------------------------

QCoro::Task<> ProVaultEngine::_moveProElementSteps(ProStatePtr state, ProMoveKind kind, QString id,
                                                   QString targetFolderId, bool withSync) {
    // Does the move without touching the state; _moveProElement checks beforehand and rebuilds
    // afterwards. Inside one vault a single event is enough and the id stays. Between vaults the
    // element gets a new id in the target, and its source must outlive the copy until the copy's
    // fate is known.
    const auto self = shared_from_this();
    const ProEventTarget source = _proEventTarget(id);
    const ProEventTarget target = _proEventTarget(targetFolderId);

    if (source.sharedVaultId == target.sharedVaultId) {
        // One vault: one move event with both ids inside it.
        (void)_proCopyEvent(*state, kind, id, QString(), QString());  // the element must be there
        const DateTimeValue date = itemEventClock();
        TessarynEvent move = kind == ProMoveKind::internetAccount
                                 ? TessarynEvent(InternetAccountMoveEvent{source.idInVault, target.idInVault, date})
                             : kind == ProMoveKind::secureCode
                                 ? TessarynEvent(SecureCodeMoveEvent{source.idInVault, target.idInVault, date})
                                 : TessarynEvent(ConnectorAccountMoveEvent{source.idInVault, target.idInVault, date});
        auto appending = _appendProEvents(target, {std::move(move)});
        co_await std::move(appending);
        if (!withSync) co_return;
        auto syncing = _syncProEventTarget(target);
        co_await std::move(syncing);
        co_return;
    }

    // Between vaults: a copy in the target first.
    const QString newId = _nextProElementID(target);
    // Built from the state passed in, so the copy carries the values the element had when the move
    // began.
    const TessarynEvent copy = _proCopyEvent(*state, kind, id, newId, target.idInVault);
    // Read before the copy is appended; read later, a refusal of this very copy could already be
    // counted and go unnoticed.
    const uint64_t refusedBefore = _proRefusedUploadsOf(target);
    auto appending = _appendProEvents(target, {copy});
    co_await std::move(appending);
    if (!withSync) {
        // Without a synchronisation the copy's fate is unknown, so the source is not deleted here.
        // The caller has to send the gathered copies and then deal with the sources.
        _noteProCopies(target, {copy});
        co_return;
    }
    // The source goes once the copy is on the server, or kept for it.
    auto sending = _sendProCopies(target, {copy}, refusedBefore);
    const MovedCopies sent = co_await std::move(sending);
    TessarynEvent deletion = kind == ProMoveKind::internetAccount ? TessarynEvent(InternetAccountDeletionEvent{source.idInVault})
                             : kind == ProMoveKind::secureCode    ? TessarynEvent(SecureCodeDeletionEvent{source.idInVault})
                                                                  : TessarynEvent(ConnectorAccountDeletionEvent{source.idInVault});
    // The deletion is passed as a callable together with the outcome, not queued here. The lambda
    // is no coroutine: it copies source and deletion into the parameters of the task it returns.
    // That task does not rebuild, since _moveProElement does so once at the end.
    auto ending = finishMoveAcrossVaults(
        sent,
        [this, source, deletion]() -> QCoro::Task<> { return _queueProEventsThenSync(source, {deletion}, true, false); },
        QStringLiteral("ProVaultOrchestrator.move"));
    co_await std::move(ending);
}

QCoro::Task<> ProVaultEngine::_moveProElement(ProMoveKind kind, QString id, QString targetFolderId, bool withSync,
                                              bool withStateRebuild) {
    const auto self = shared_from_this();
    // Connectivity is required even with withSync false, unlike the deletions, which need only an
    // unlocked vault.
    const ProStatePtr state = _requireOnlineUnlocked();
    // An unknown shared vault is named as such before the folder lookups.
    (void)_proEventTarget(id);
    (void)_proEventTarget(targetFolderId);
    _requireProFolder(*state, targetFolderId, true);
    std::exception_ptr unfinished;
    try {
        auto moving = _moveProElementSteps(state, kind, id, targetFolderId, withSync);
        co_await std::move(moving);
    } catch (...) {
        // A move that ended otherwise than asked changed the vaults all the same.
        unfinished = std::current_exception();
        // Any other error leaves at once, without a rebuild. An unfinished move is held back until
        // the state shows what the vaults now contain, then raised below.
        if (!isUnfinishedMoveError(unfinished)) throw;
    }
    if (withStateRebuild && hasRawProVaultContent()) rebuildFullState();
    if (unfinished) std::rethrow_exception(unfinished);
}

QCoro::Task<> ProVaultEngine::moveInternetAccount(QString id, QString targetFolderId, bool withSync,
                                                  bool withStateRebuild) {
    return _moveProElement(ProMoveKind::internetAccount, std::move(id), std::move(targetFolderId), withSync,
                           withStateRebuild);
}

QCoro::Task<> ProVaultEngine::moveSecureCode(QString id, QString targetFolderId, bool withSync, bool withStateRebuild) {
    return _moveProElement(ProMoveKind::secureCode, std::move(id), std::move(targetFolderId), withSync,
                           withStateRebuild);
}

QCoro::Task<> ProVaultEngine::moveConnectorAccount(QString id, QString targetFolderId, bool withSync,
                                                   bool withStateRebuild) {
    return _moveProElement(ProMoveKind::connectorAccount, std::move(id), std::move(targetFolderId), withSync,
                           withStateRebuild);
}

// ---- shared vault placement -----------------------------------------------------------

QCoro::Task<> ProVaultEngine::moveSharedVaultIntoFolder(QString sharedElementId, QString folderId, bool withSync) {
    const auto self = shared_from_this();
    // Placements are events of the main vault, so the receiving folder must be one of its folders
    // or its root.
    if (elementid::isShared(folderId)) throw MoveSharedVaultInsideSharedVaultException();
    // Any id inside the shared vault designates it, not just its root: only the vault part is
    // used.
    const std::optional<int64_t> sharedVaultId = proFolderVaultOf(sharedElementId);
    if (!sharedVaultId || !sharedVaults.contains(*sharedVaultId)) throw UnknownProSharedVaultError();
    // The folder can be checked only against an unlocked state; without one the placement is
    // queued unchecked.
    if (const ProStatePtr state = unlockedState()) _requireProFolder(*state, folderId, true);
    // Recorded in the main vault, not in the shared one. The shared vault is named by its server
    // id in decimal text, so 42 becomes "42".
    auto appending = _appendProEvents(ProEventTarget{std::nullopt, folderId},
                                      {SharedVaultMoveToFolder{QString::number(*sharedVaultId), folderId}});
    co_await std::move(appending);
    // Leaves without rebuilding the state either; a caller that defers the synchronisation has to
    // rebuild itself.
    if (!withSync) co_return;
    try {
        auto syncing = _launchProVaultSynchro();
        co_await std::move(syncing);
    } catch (...) {
        if (hasRawProVaultContent()) rebuildFullState();
        throw;
    }
    if (hasRawProVaultContent()) rebuildFullState();
}

QCoro::Task<> ProVaultEngine::_placeProSharedVaultsAtTop(std::set<int64_t> sharedVaultIds) {
    const auto self = shared_from_this();
    // One event per vault, as the set holds no duplicates. They are only queued: the caller's
    // later synchronisation sends them.
    std::vector<TessarynEvent> events;
    for (const int64_t id : sharedVaultIds) events.push_back(SharedVaultMoveToFolder{QString::number(id), elementid::kRoot});
    if (events.empty()) co_return;
    auto appending = _appendProEvents(ProEventTarget{std::nullopt, elementid::kRoot}, std::move(events));
    co_await std::move(appending);
}

// ---- deletions ---------------------------------------------------------------------------

QCoro::Task<> ProVaultEngine::_deleteProElement(ProMoveKind kind, QString id, bool withSync, bool withStateRebuild) {
    const auto self = shared_from_this();
    const ProStatePtr state = _requireUnlockedProItems();
    const ProEventTarget target = _proEventTarget(id);
    (void)_proCopyEvent(*state, kind, id, QString(), QString());  // the element must be there
    TessarynEvent deletion = kind == ProMoveKind::internetAccount ? TessarynEvent(InternetAccountDeletionEvent{target.idInVault})
                             : kind == ProMoveKind::secureCode    ? TessarynEvent(SecureCodeDeletionEvent{target.idInVault})
                                                                  : TessarynEvent(ConnectorAccountDeletionEvent{target.idInVault});
    // The deletion is addressed to the vault that holds the element, which is also the one
    // synchronised.
    auto queueing = _queueProEventsThenSync(target, {std::move(deletion)}, withSync, withStateRebuild);
    co_await std::move(queueing);
}

QCoro::Task<> ProVaultEngine::deleteInternetAccount(QString id, bool withSync, bool withStateRebuild) {
    return _deleteProElement(ProMoveKind::internetAccount, std::move(id), withSync, withStateRebuild);
}

QCoro::Task<> ProVaultEngine::deleteSecureCode(QString id, bool withSync, bool withStateRebuild) {
    return _deleteProElement(ProMoveKind::secureCode, std::move(id), withSync, withStateRebuild);
}

QCoro::Task<DeletionStatus> ProVaultEngine::deleteConnectorAccount(ConnectorAccountStatePtr account,
                                                                   bool moveToRootIfKept, bool withSync,
                                                                   bool askPartner, bool withStateRebuild) {
    const auto self = shared_from_this();
    (void)_requireUnlockedProItems();
    if (!account) throw UnknownElementException();
    // Also the value returned when the partner is not asked, although the account is then deleted.
    // A caller passing askPartner false must not read it as "kept"; _deleteProFolderSteps tests
    // askPartner first for that reason.
    DeletionStatus status = DeletionStatus::canceled;
    try {
        if (askPartner) {
            auto asking = connector_api::deleteAccountAndData(account->url(), account->userId(), account->password());
            status = co_await std::move(asking);
        }
        // The local account goes when the partner was not asked or confirmed the deletion. With
        // any other status it stays where it is, unless the caller asked for it to be moved to the
        // root.
        if (!askPartner || status == DeletionStatus::done) {
            auto deleting = _deleteProElement(ProMoveKind::connectorAccount, account->id(), withSync, false);
            co_await std::move(deleting);
        } else if (moveToRootIfKept) {
            // The destination is the main vault's root, so an account of a shared vault crosses
            // vaults here, and the move needs connectivity.
            auto moving = moveConnectorAccount(account->id(), elementid::kRoot, withSync, false);
            co_await std::move(moving);
        }
    } catch (...) {
        if (withStateRebuild && hasRawProVaultContent()) rebuildFullState();
        throw;
    }
    if (withStateRebuild && hasRawProVaultContent()) rebuildFullState();
    co_return status;
}

QCoro::Task<> ProVaultEngine::forceDeleteConnectorAccount(ConnectorAccountStatePtr account) {
    // Raised by the call itself, not when the task is awaited, as this method is no coroutine. The
    // partner is not asked.
    if (!account) throw UnknownElementException();
    return _deleteProElement(ProMoveKind::connectorAccount, account->id(), true, true);
}

// Empties a folder, deepest content first, but does not delete the folder itself: the caller
// queues that event afterwards. Nothing is synchronised or rebuilt on the way, so the lists being
// walked stay those of the state passed in. The visited set is shared by the whole recursion and
// ends it if folders form a loop.
QCoro::Task<> ProVaultEngine::_deleteProFolderSteps(ProStatePtr state, QString folderId, bool askPartner,
                                                    std::shared_ptr<QSet<QString>> visited) {
    const auto self = shared_from_this();
    if (visited->contains(folderId)) co_return;
    visited->insert(folderId);
    const std::optional<int64_t> folderVault = proFolderVaultOf(folderId);
    // A shared vault placed here is not emptied: it goes back to the top.
    std::set<int64_t> placed;
    // True means "skip this child". Emptying a main-vault folder that holds an element of shared
    // vault 7, it notes 7 and returns true; an element of the main vault gives false and is
    // deleted. Without this test, deleting a folder would delete the content of the shared vaults
    // placed in it.
    const auto placedHere = [&](const QString& id) {
        const std::optional<int64_t> vault = proFolderVaultOf(id);
        if (vault == folderVault) return false;
        if (vault) placed.insert(*vault);
        return true;
    };

    for (const QString& id : proFolderChildren(state->internetAccounts, folderId)) {
        if (placedHere(id)) continue;
        auto deleting = _deleteProElement(ProMoveKind::internetAccount, id, false, false);
        co_await std::move(deleting);
    }
    for (const ConnectorAccountStatePtr& account : state->connectorAccounts) {
        if (account->parentID() != folderId || placedHere(account->id())) continue;
        // The move to the root is declined here, because that path requires connectivity and would
        // take an account of a shared vault out to the main vault.
        auto deleting = deleteConnectorAccount(account, false, false, askPartner, false);
        const DeletionStatus status = co_await std::move(deleting);
        if (!askPartner || status == DeletionStatus::done) continue;
        // Kept by its partner: neither copied nor left below a deleted folder,
        // it moves to the root of the vault that holds it (no connectivity
        // needed, as for the deletions around it).
        const ProEventTarget source = _proEventTarget(account->id());
        // The parent in the state is a state id, so the root of a shared vault must be put in that
        // form for the comparison. The event below names the root as seen inside the vault, the
        // same for both kinds. An account already at the root needs no move.
        const QString root = source.sharedVaultId ? stateID(*source.sharedVaultId, elementid::kRoot) : elementid::kRoot;
        if (account->parentID() != root) {
            auto keeping = _appendProEvents(
                source, {ConnectorAccountMoveEvent{source.idInVault, elementid::kRoot, itemEventClock()}});
            co_await std::move(keeping);
        }
        // Reported, not thrown, so that one account kept by its partner does not stop the rest of
        // the folder from being deleted.
        reportException(std::make_exception_ptr(ConnectorAccountKeptByPartnerException(toString(status))),
                        QStringLiteral("ProVaultOrchestrator.deleteFolder"));
    }
    for (const QString& id : proFolderChildren(state->secureCodes, folderId)) {
        if (placedHere(id)) continue;
        auto deleting = _deleteProElement(ProMoveKind::secureCode, id, false, false);
        co_await std::move(deleting);
    }
    for (const QString& id : proFolderChildren(state->folders, folderId)) {
        if (placedHere(id)) continue;
        // For A containing B containing C, the content of C is queued first, then C, the rest of
        // B's own deletion, and last A by deleteFolder. No deletion event thus precedes those of
        // the folder's content.
        auto deleting = _deleteProFolderSteps(state, id, askPartner, visited);
        co_await std::move(deleting);
        const ProEventTarget sub = _proEventTarget(id);
        auto appending = _appendProEvents(sub, {FolderDeletionEvent{sub.idInVault}});
        co_await std::move(appending);
    }
    // Queued before this method returns, hence before the caller queues the folder's deletion: no
    // shared vault is left placed in a folder that is gone.
    auto placing = _placeProSharedVaultsAtTop(std::move(placed));
    co_await std::move(placing);
}

QCoro::Task<> ProVaultEngine::deleteFolder(QString folderId, bool withSync, bool askPartner, bool rebuild) {
    const auto self = shared_from_this();
    const ProStatePtr state = _requireUnlockedProItems();
    const ProEventTarget target = _proEventTarget(folderId);
    _requireProFolder(*state, folderId, false);
    // Each call starts with a fresh visited set. The content's events are only queued here; the
    // folder's own deletion below closes the series and, if asked, one synchronisation sends them
    // together.
    auto emptying = _deleteProFolderSteps(state, folderId, askPartner, std::make_shared<QSet<QString>>());
    co_await std::move(emptying);
    auto queueing = _queueProEventsThenSync(target, {FolderDeletionEvent{target.idInVault}}, withSync, rebuild);
    co_await std::move(queueing);
}

// ---- folder moves and sharing -------------------------------------------------------------

QCoro::Task<> ProVaultEngine::_copyProFolderContent(ProStatePtr state, QString folderId, ProEventTarget target,
                                                    std::shared_ptr<QSet<QString>> visited,
                                                    std::shared_ptr<std::set<int64_t>> placed,
                                                    std::shared_ptr<std::vector<TessarynEvent>> copied) {
    // Copies what a folder contains, not the folder: the caller creates the receiving folder first
    // and passes it as target. Everything is read from the state passed in and queued without
    // synchronisation. The list of copies, when given, receives the events in queue order, which
    // _sendProCopies relies on when it undoes them backwards.
    const auto self = shared_from_this();
    if (visited->contains(folderId)) co_return;
    visited->insert(folderId);
    const std::optional<int64_t> folderVault = proFolderVaultOf(folderId);
    // Same test as for the deletion: an element of another vault is not copied. When the source
    // folder is deleted afterwards, that deletion puts the shared vault concerned back at the top.
    const auto placedHere = [&](const QString& id) {
        const std::optional<int64_t> vault = proFolderVaultOf(id);
        if (vault == folderVault) return false;
        if (vault) placed->insert(*vault);
        return true;
    };
    std::vector<TessarynEvent> copies;
    const auto copyAll = [&](ProMoveKind kind, const std::vector<QString>& ids) {
        for (const QString& id : ids) {
            if (placedHere(id)) continue;
            // The copies of one folder are built before any of them is appended, so
            // _nextProElementID must give a different id at each call without relying on the queue
            // to show the previous one.
            copies.push_back(_proCopyEvent(*state, kind, id, _nextProElementID(target), target.idInVault));
        }
    };
    copyAll(ProMoveKind::internetAccount, proFolderChildren(state->internetAccounts, folderId));
    copyAll(ProMoveKind::connectorAccount, proFolderChildren(state->connectorAccounts, folderId));
    copyAll(ProMoveKind::secureCode, proFolderChildren(state->secureCodes, folderId));
    // Noted before the append, which moves the events out of the vector.
    if (copied) copied->insert(copied->end(), copies.begin(), copies.end());
    auto appending = _appendProEvents(target, std::move(copies));
    co_await std::move(appending);

    for (const QString& id : proFolderChildren(state->folders, folderId)) {
        if (placedHere(id)) continue;
        // No check against end(): the id was just taken from this same list.
        const auto folder = proFolderFind(state->folders, id);
        const QString newId = _nextProElementID(target);
        const TessarynEvent created = FolderCreationEvent{newId, (*folder)->name(), target.idInVault};
        if (copied) copied->push_back(created);
        // The new folder is queued before its content, whose events name it as their parent. For A
        // holding account x and subfolder B with account y, the target receives x, then B, then y,
        // each under a new id.
        auto creating = _appendProEvents(target, {created});
        co_await std::move(creating);
        auto copying =
            _copyProFolderContent(state, id, ProEventTarget{target.sharedVaultId, newId}, visited, placed, copied);
        co_await std::move(copying);
    }
}

QCoro::Task<> ProVaultEngine::moveFolder(QString folderId, QString targetFolderId, bool withSync, bool rebuild) {
    const auto self = shared_from_this();
    const ProStatePtr state = _requireOnlineUnlocked();
    const ProEventTarget source = _proEventTarget(folderId);
    const ProEventTarget target = _proEventTarget(targetFolderId);
    _requireProFolder(*state, folderId, false);
    _requireProFolder(*state, targetFolderId, true);
    // Refused when the target is the folder or lies below it.
    {
        // Climbs from the target through its parents. With A containing B containing C, moving A
        // into C visits C, then B, then A, and is refused; moving A into itself is refused at the
        // first step. The seen set stops the climb if parents form a loop, and an id without a
        // folder entry ends it.
        QSet<QString> seen;
        QString walk = targetFolderId;
        while (walk != elementid::kRoot && !seen.contains(walk)) {
            if (walk == folderId) throw ProFolderMovedBelowItselfException();
            seen.insert(walk);
            const auto folder = proFolderFind(state->folders, walk);
            if (folder == state->folders.end()) break;
            walk = (*folder)->parentID();
        }
    }

    // A move ended otherwise than asked: the vaults changed all the same.
    std::exception_ptr unfinished;
    // Inside one vault the folder keeps its id, so its content follows it without events of its
    // own.
    if (source.sharedVaultId == target.sharedVaultId) {
        auto appending =
            _appendProEvents(target, {FolderMoveEvent{source.idInVault, target.idInVault, itemEventClock()}});
        co_await std::move(appending);
        if (withSync) {
            auto syncing = _syncProEventTarget(target);
            co_await std::move(syncing);
        }
    } else {
        const auto folder = proFolderFind(state->folders, folderId);
        const QString newId = _nextProElementID(target);
        const TessarynEvent created = FolderCreationEvent{newId, (*folder)->name(), target.idInVault};
        // Taken before the folder's creation is queued, so that a refusal of any part of the copy
        // is noticed.
        const uint64_t refusedBefore = _proRefusedUploadsOf(target);
        auto appending = _appendProEvents(target, {created});
        co_await std::move(appending);
        // The folder's creation heads the list, ahead of its content: a withdrawal, which runs
        // backwards, then removes the folder last.
        auto copies = std::make_shared<std::vector<TessarynEvent>>(std::vector<TessarynEvent>{created});
        auto copying = _copyProFolderContent(state, folderId, ProEventTarget{target.sharedVaultId, newId},
                                             std::make_shared<QSet<QString>>(), std::make_shared<std::set<int64_t>>(),
                                             copies);
        co_await std::move(copying);
        if (!withSync) {
            // The source folder stays in place: whoever deferred the synchronisation must send the
            // gathered copies before deleting it.
            _noteProCopies(target, std::move(*copies));
        } else {
            try {
                auto sending = _sendProCopies(target, std::move(*copies), refusedBefore);
                const MovedCopies sent = co_await std::move(sending);
                // Partners are not asked when the source is deleted: their accounts live on in the
                // copies, and a confirmed deletion would remove the data behind them. The rebuild
                // is left to the end of this method.
                auto ending = finishMoveAcrossVaults(
                    sent, [this, folderId]() { return deleteFolder(folderId, true, false, false); },
                    QStringLiteral("ProVaultOrchestrator.move"));
                co_await std::move(ending);
            } catch (...) {
                unfinished = std::current_exception();
                // As for a single element, only an unfinished move waits for the rebuild before
                // being raised; other errors leave at once.
                if (!isUnfinishedMoveError(unfinished)) throw;
            }
        }
    }
    if (rebuild && hasRawProVaultContent()) rebuildFullState();
    if (unfinished) std::rethrow_exception(unfinished);
}

QCoro::Task<> ProVaultEngine::makeFolderShared(QString folderId, QString folderName, QString parentID) {
    const auto self = shared_from_this();
    const ProStatePtr state = _requireOnlineUnlocked();
    if (elementid::isShared(folderId)) throw FolderAlreadyInSharedVaultException();
    _requireProFolder(*state, folderId, false);
    // Checked before anything is created: shared vaults cannot be nested, and the copy would
    // silently skip the one placed below this folder.
    if (state->hasSharedVaultChild(folderId)) throw CannotShareAFolderAlreadyContainingASharedFolder();

    auto creatingVault = createSharedFolder(folderName, false);
    const int64_t sharedVaultId = co_await std::move(creatingVault);
    // The shared vault's root takes the place of the folder itself, so no folder creation is
    // queued for it and its direct children land at the root.
    const ProEventTarget target{sharedVaultId, elementid::kRoot};
    auto copies = std::make_shared<std::vector<TessarynEvent>>();
    auto copying = _copyProFolderContent(state, folderId, target, std::make_shared<QSet<QString>>(),
                                         std::make_shared<std::set<int64_t>>(), copies);
    co_await std::move(copying);
    // Only a folder of the main vault, or its root, can hold the placement. It is queued here
    // without a synchronisation; the deletion of the original, also an event of the main vault,
    // synchronises that vault at the end.
    if (!elementid::isShared(parentID)) {
        auto placing = _appendProEvents(ProEventTarget{std::nullopt, parentID},
                                        {SharedVaultMoveToFolder{QString::number(sharedVaultId), parentID}});
        co_await std::move(placing);
    }
    // A failed upload of the copies does not stop the sharing: kept pending
    // (and written) for the shared vault's next synchronisation, the
    // originals go now, so that each element is left once. They stay when the
    // copies were dropped or could not be written.
    auto sending = _sendProCopies(target, std::move(*copies), 0);
    // The refusal count is compared with 0 because the vault was created just above: a refusal at
    // any moment since then, even while the copies were being queued, makes the outcome refused.
    const MovedCopies sent = co_await std::move(sending);
    // The originals are untouched at this point. The state is rebuilt first, so that it reflects
    // the new shared vault when the error reaches the caller.
    if (!movedCopiesLand(sent)) {
        if (hasRawProVaultContent()) rebuildFullState();
        std::rethrow_exception(unfinishedMoveError(sent, false));
    }
    // Partners are not asked, since the connector accounts live on in the shared vault. This call
    // also does the final rebuild.
    auto deleting = deleteFolder(folderId, true, false, true);
    co_await std::move(deleting);
}
