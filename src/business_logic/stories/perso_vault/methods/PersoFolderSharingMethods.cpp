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
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/stories/offline/MovedCopies.h"
#include "business_logic/stories/offline/SynchronisationPostponed.h"
#include "business_logic/stories/offline/WithdrawQueuedEvents.h"
#include "business_logic/stories/perso_vault/CopiedElementCarry.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <map>
#include <utility>

namespace {

const QString kFolderSharingOwnerOnly = QStringLiteral("You must be owner to revoke recipients from a vault.");
const QString kUnsharingContext = QStringLiteral("SharedVaultMethods.finishUnsharing");
const QString kSharingContext = QStringLiteral("SharedVaultMethods.finishSharing");

// The elements of the state's folder tree by id.
QHash<QString, CredentialElementStatePtr> carryElementsById(const PersoVaultStateUnlocked& state) {
    QHash<QString, CredentialElementStatePtr> byId;
    byId.reserve(static_cast<qsizetype>(state.internetAccounts.size() + state.secureCodes.size() +
                                        state.connectorAccounts.size() + state.folders.size()));
    for (const InternetAccountStatePtr& account : state.internetAccounts) byId.insert(account->id(), account);
    for (const SecureCodeStatePtr& code : state.secureCodes) byId.insert(code->id(), code);
    for (const ConnectorAccountStatePtr& account : state.connectorAccounts) byId.insert(account->id(), account);
    for (const FolderStatePtr& folder : state.folders) byId.insert(folder->id(), folder);
    return byId;
}

// One line of the log about an element a sharing or an unsharing could not
// carry as it was: its id and why, never its content.
void logCarry(const QString& context, const QString& elementId, const char* what) {
    addLog(context + QStringLiteral(": ") + elementId + QStringLiteral(" ") + QString::fromLatin1(what));
}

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
    // Built before anything is queued: a refused key or id queues nothing.
    QString secretKey;
    const PersoSharedVaultOrchestratorPtr vault =
        _newSharedVaultOrchestrator(sharedVaultId, serverId, std::move(name), std::move(myName), secretKey);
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
        // The state as it now stands, the copies in it: what changed in an
        // element while its copy was being made reaches the copy.
        auto rebuilding = _rebuildFullStateInSlices(scope);
        co_await std::move(rebuilding);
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

QString PersoVaultEngine::_firstPlacementOf(const QString& sharedVaultId) const {
    if (!rawContent) return elementid::kRoot;
    const auto placement = [&sharedVaultId](const TessarynEvent& event) -> std::optional<QString> {
        const auto* placed = event.getIf<SharedVaultMoveToFolder>();
        if (placed && placed->sharedVaultId == sharedVaultId) return placed->elId;
        return std::nullopt;
    };
    for (const auto& entry : rawContent->eventList) {
        if (std::optional<QString> place = placement(entry.second)) return *place;
    }
    for (const TessarynEvent& event : rawContent->eventQueue) {
        if (std::optional<QString> place = placement(event)) return *place;
    }
    return elementid::kRoot;
}

QSet<QString> PersoVaultEngine::_carryOntoSharedCopies(const PersoVaultStateUnlocked& state,
                                                      const PendingSharing& sharing,
                                                      const std::optional<QSet<QString>>& landed,
                                                      QSet<QString>& sharedLogs, std::vector<TessarynEvent>& own) {
    QSet<QString> kept;
    const PersoSharedVaultOrchestratorPtr* registered = sharedVaults.find(sharing.sharedVaultId);
    if (!registered) {
        // Nothing to compare with: every element stays.
        for (const SharedElementCopy& copy : sharing.copies) kept.insert(copy.elementId);
        return kept;
    }
    const PersoSharedVaultOrchestratorPtr target = *registered;
    const QString prefix = sharing.sharedVaultId + QStringLiteral("/");
    const QHash<QString, CredentialElementStatePtr> byId = carryElementsById(state);

    // What each copy was given (its creation in the shared vault), the
    // shared vault's first name (what its root was given), and the copies
    // both ways.
    QHash<QString, QString> originalOf;
    QHash<QString, QString> copyOf;
    for (const SharedElementCopy& copy : sharing.copies) {
        originalOf.insert(copy.copyId, copy.elementId);
        copyOf.insert(copy.elementId, copy.copyId);
    }
    std::map<QString, TessarynEvent> given;
    for (const TessarynEvent& event : target->allSharedVaultEvents()) {
        const std::optional<QString> id = copycarry::createdId(event);
        if (id && originalOf.contains(*id)) given.try_emplace(*id, event);
    }
    const auto landedCopy = [&](const QString& copyId) {
        return (!landed || landed->contains(copyId)) && byId.contains(prefix + copyId);
    };

    const DateTimeValue date = itemEventClock();
    std::vector<TessarynEvent> edits;
    const auto keep = [&](const QString& elementId, const char* why) {
        kept.insert(elementId);
        logCarry(kSharingContext, elementId, why);
    };
    for (std::size_t i = 0; i < sharing.copies.size(); ++i) {
        const SharedElementCopy& pair = sharing.copies[i];
        if (landed && !landed->contains(pair.copyId)) continue;
        const CredentialElementStatePtr element = byId.value(pair.elementId);
        // Gone since: nothing to carry, nothing to delete.
        if (!element) continue;
        const CredentialElementStatePtr copy = byId.value(prefix + pair.copyId);
        if (!copy) {
            keep(pair.elementId, "kept in the vault: its copy is gone");
            continue;
        }
        // A shared folder's root: the shared vault's name is the one the
        // sharing was asked with, not a copy of the folder's.
        const bool root = pair.copyId == elementid::kRoot;
        std::optional<TessarynEvent> made;
        if (const auto found = given.find(pair.copyId); found != given.end()) made = found->second;
        if (!made && !root) {
            keep(pair.elementId, "kept in the vault: its copy's creation is not known");
            continue;
        }
        std::optional<std::vector<TessarynEvent>> carried = std::vector<TessarynEvent>{};
        if (!root) carried = copycarry::contentEdits(*element, *made, *copy, pair.copyId, date);
        if (!carried) {
            keep(pair.elementId, "kept in the vault: changed both there and in its copy");
            continue;
        }
        if (i == 0) {
            // The element asked: its shared vault follows it when the shared
            // vault stands where the sharing placed it.
            if (element->parentID() != copy->parentID() && !elementid::isShared(element->parentID()) &&
                copy->parentID() == _firstPlacementOf(sharing.sharedVaultId)) {
                const TessarynEvent placed = SharedVaultMoveToFolder{sharing.sharedVaultId, element->parentID()};
                addEvent(placed);
                own.push_back(placed);
            }
        } else {
            // Any other: where its copy was made, the copy of the folder the
            // element stood in.
            const std::optional<QString> copiedUnder = made ? copycarry::createdParent(*made) : std::nullopt;
            const QString stoodIn = copiedUnder ? originalOf.value(*copiedUnder) : QString();
            if (element->parentID() != stoodIn) {
                const auto newFolder = copyOf.find(element->parentID());
                if (newFolder == copyOf.end() || !landedCopy(*newFolder)) {
                    keep(pair.elementId, "kept in the vault: moved out of what was shared");
                    continue;
                }
                if (copiedUnder && copy->parentID() == prefix + *copiedUnder) {
                    if (std::optional<TessarynEvent> move = copycarry::moveOf(*copy, pair.copyId, *newFolder, date)) {
                        carried->push_back(std::move(*move));
                    }
                }
            }
        }
        for (TessarynEvent& edit : *carried) edits.push_back(std::move(edit));
    }
    if (!edits.empty()) {
        logCarry(kSharingContext, sharing.sharedVaultId, "receives what changed in the vault since its copies");
        for (TessarynEvent& edit : edits) target->addEvent(std::move(edit));
        sharedLogs.insert(sharing.sharedVaultId);
    }
    return kept;
}

QCoro::Task<bool> PersoVaultEngine::_finishPendingSharings(const SyncScope& scope, std::vector<PendingSharing> asked) {
    std::vector<QString> ids;
    for (const PendingSharing& sharing : asked) ids.push_back(sharing.sharedVaultId);
    return _finishRemembered(scope, std::move(ids), kSharingContext, &PersoVaultEngine::_sharingPending,
                             &PersoVaultEngine::_finishSharing, m_sharingFailures);
}

QCoro::Task<bool> PersoVaultEngine::_finishRemembered(const SyncScope& scope, std::vector<QString> sharedVaultIds,
                                                      QString context,
                                                      bool (PersoVaultEngine::*pending)(const QString&) const,
                                                      QCoro::Task<bool> (PersoVaultEngine::*finish)(const SyncScope&,
                                                                                                   QString),
                                                      std::map<QString, std::exception_ptr>& failures) {
    const auto self = shared_from_this();
    bool queued = false;
    for (const QString& sharedVaultId : sharedVaultIds) {
        if (!(this->*pending)(sharedVaultId)) continue;
        std::exception_ptr failure;
        try {
            auto finishing = (this->*finish)(scope, sharedVaultId);
            if (co_await std::move(finishing)) queued = true;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure) continue;
        reportException(failure, context, {{QStringLiteral("sharedVaultId"), sharedVaultId}});
        // Still remembered: the next synchronisation tries again, and the
        // same sharing or unsharing asked meanwhile tells why it is not done.
        if ((this->*pending)(sharedVaultId)) failures[sharedVaultId] = failure;
    }
    co_return queued;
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

bool PersoVaultEngine::unsharingDropsSharedVault(const QString& sharedVaultId) const {
    if (!rawContent) return false;
    const std::vector<PendingUnsharing>& pending = rawContent->pendingUnsharings;
    return std::any_of(pending.begin(), pending.end(), [&sharedVaultId](const PendingUnsharing& u) {
        return u.sharedVaultId == sharedVaultId && u.copies.has_value();
    });
}

void PersoVaultEngine::_forgetUnsharing(const QString& sharedVaultId) {
    if (rawContent) {
        std::erase_if(rawContent->pendingUnsharings,
                      [&sharedVaultId](const PendingUnsharing& u) { return u.sharedVaultId == sharedVaultId; });
    }
}

QCoro::Task<> PersoVaultEngine::_askUnsharing(QString sharedVaultId, std::size_t queuedBefore,
                                              std::vector<SharedElementCopy> elementCopies) {
    const auto self = shared_from_this();
    RawPersoVaultContent& content = requireRawContent();
    std::vector<TessarynEvent> copies(content.eventQueue.begin() + static_cast<std::ptrdiff_t>(queuedBefore),
                                      content.eventQueue.end());
    content.pendingUnsharings.push_back({sharedVaultId, std::move(elementCopies)});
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
    std::vector<QString> ids;
    for (const PendingUnsharing& unsharing : asked) ids.push_back(unsharing.sharedVaultId);
    return _finishRemembered(scope, std::move(ids), kUnsharingContext, &PersoVaultEngine::_unsharingPending,
                             &PersoVaultEngine::_finishUnsharing, m_unsharingFailures);
}

QCoro::Task<bool> PersoVaultEngine::_finishUnsharing(const SyncScope& scope, QString sharedVaultId) {
    const auto self = shared_from_this();
    scope.requireHeld(syncLock());
    const PersoSharedVaultOrchestratorPtr* registered = sharedVaults.find(sharedVaultId);
    const PersoSharedVaultOrchestratorPtr vault = registered ? *registered : nullptr;
    // The copies the unsharing made (none for one remembered by an earlier
    // version).
    std::optional<std::vector<SharedElementCopy>> copies;
    for (const PendingUnsharing& unsharing : requireRawContent().pendingUnsharings) {
        if (unsharing.sharedVaultId == sharedVaultId) copies = unsharing.copies;
    }
    if (vault && !copies && vault->hasContent() && !vault->content().eventQueue.empty()) {
        // Changes of this device the shared vault has not sent, and nothing
        // tells which copy each belongs to: the shared vault stays, with
        // them, beside its copies.
        logCarry(kUnsharingContext, sharedVaultId, "given up: changes made since its copies cannot be carried");
        _forgetUnsharing(sharedVaultId);
        m_unsharingFailures.erase(sharedVaultId);
        auto writing = _persistInSlices(scope);
        co_await std::move(writing);
        co_return false;
    }
    // A shared vault in which this device knows no membership of its own: its
    // file went once the server acknowledged this user's removal, and the
    // program ended before its drop was written (or the file could not be
    // read). Its synchronisation asks the server: with this user out, it
    // drops the shared vault, or leaves it registered for the drop below when
    // the unsharing knows its copies (unsharingDropsSharedVault); otherwise
    // it brings the log back and the removals go on.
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
    bool drop = vault && !refusal && still && *still == vault;
    if (drop && copies) {
        // What changed in the shared vault since its copies were made, from
        // the state as it now stands, reaches the vault with the drop.
        auto rebuilding = _rebuildFullStateInSlices(scope);
        co_await std::move(rebuilding);
        still = sharedVaults.find(sharedVaultId);
        drop = still && *still == vault;
        if (drop) _carryOntoUnsharedCopies(*_requireUnlockedItems(), *copies);
    }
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

bool PersoVaultEngine::_carryOntoUnsharedCopies(const PersoVaultStateUnlocked& state,
                                               const std::vector<SharedElementCopy>& copies) {
    if (copies.empty()) return false;
    const QHash<QString, CredentialElementStatePtr> byId = carryElementsById(state);
    QHash<QString, QString> copyOf;
    for (const SharedElementCopy& copy : copies) copyOf.insert(copy.elementId, copy.copyId);
    // What each copy was given: its creation, in the vault's log or queue.
    QSet<QString> copyIds;
    for (const SharedElementCopy& copy : copies) copyIds.insert(copy.copyId);
    std::map<QString, TessarynEvent> given;
    const auto note = [&](const TessarynEvent& event) {
        const std::optional<QString> id = copycarry::createdId(event);
        if (id && copyIds.contains(*id)) given.try_emplace(*id, event);
    };
    for (const auto& entry : requireRawContent().eventList) note(entry.second);
    for (const TessarynEvent& event : requireRawContent().eventQueue) note(event);

    const DateTimeValue date = itemEventClock();
    bool queued = false;
    const auto queue = [&](TessarynEvent event) {
        addEvent(std::move(event));
        queued = true;
    };
    // A folder of the vault that can receive a copy.
    const auto isVaultFolder = [&](const QString& id) {
        if (id == elementid::kRoot) return true;
        const auto* folder = dynamic_cast<const FolderState*>(byId.value(id).get());
        return folder && !folder->isShared();
    };
    // Whether the folder `inside` is `folderId` or stands in its tree.
    const auto within = [&](QString inside, const QString& folderId) {
        QSet<QString> seen;
        while (!inside.isEmpty() && inside != elementid::kRoot && !seen.contains(inside)) {
            if (inside == folderId) return true;
            seen.insert(inside);
            const CredentialElementStatePtr folder = byId.value(inside);
            inside = folder ? folder->parentID() : QString();
        }
        return false;
    };
    // A new copy of the element under parentId; its id.
    const auto freshCopy = [&](const CredentialElementState& element, const QString& parentId) -> QString {
        queued = true;
        if (const auto* folder = dynamic_cast<const FolderState*>(&element)) {
            return _queueFolderCreation(*folder, parentId);
        }
        MovedItemKind kind = MovedItemKind::connectorAccount;
        if (dynamic_cast<const InternetAccountState*>(&element)) kind = MovedItemKind::internetAccount;
        if (dynamic_cast<const SecureCodeState*>(&element)) kind = MovedItemKind::secureCode;
        return _queueItemCopy(kind, element, parentId);
    };
    // The element carried onto its copy, which should stand in `under` (none
    // for the element asked: its copy stands where the user asked it); the
    // copy that now holds it.
    const auto carry = [&](const CredentialElementState& element, const QString& copyId,
                           const std::optional<QString>& under) -> QString {
        const auto made = given.find(copyId);
        const std::optional<QString> madeUnder =
            made == given.end() ? std::nullopt : copycarry::createdParent(made->second);
        const CredentialElementStatePtr copy = byId.value(copyId);
        if (!copy) {
            // Deleted in the vault since: the shared vault's element is the
            // last one, it gets a new copy.
            logCarry(kUnsharingContext, element.id(), "copied again: its copy is gone");
            QString home = under.value_or(madeUnder.value_or(elementid::kRoot));
            if (!under && !isVaultFolder(home)) home = elementid::kRoot;
            return freshCopy(element, home);
        }
        std::optional<std::vector<TessarynEvent>> edits;
        if (made != given.end()) {
            edits = copycarry::contentEdits(element, made->second, *copy, copyId, date);
        }
        if (!edits) {
            // Both changed: the copy keeps its own, and an item gets a second
            // copy, beside it, with the shared vault's.
            logCarry(kUnsharingContext, element.id(), "changed both there and in its copy");
            if (!dynamic_cast<const FolderState*>(&element)) {
                freshCopy(element, copy->parentID());
                return copyId;
            }
            edits.emplace();
        }
        for (TessarynEvent& edit : *edits) queue(std::move(edit));
        // Moved in the shared vault since: the copy follows into the copy of
        // its new folder, when it stands where it was made.
        if (under && copy->parentID() != *under && madeUnder && copy->parentID() == *madeUnder &&
            !within(*under, copyId)) {
            if (std::optional<TessarynEvent> move = copycarry::moveOf(*copy, copyId, *under, date)) {
                queue(std::move(*move));
            }
        }
        return copyId;
    };
    // The shared folder's content as it now stands, into its copy.
    QSet<QString> visited;
    std::function<void(const QString&, const QString&)> walk = [&](const QString& sharedFolderId,
                                                                   const QString& copyFolderId) {
        if (visited.contains(sharedFolderId)) return;
        visited.insert(sharedFolderId);
        const auto each = [&](const CredentialElementState& child) -> QString {
            const auto pair = copyOf.find(child.id());
            if (pair == copyOf.end()) {
                logCarry(kUnsharingContext, child.id(), "copied: it came into the shared vault since");
                return freshCopy(child, copyFolderId);
            }
            return carry(child, *pair, copyFolderId);
        };
        for (const InternetAccountStatePtr& account : state.listInternetAccountsWithParentID(sharedFolderId)) {
            each(*account);
        }
        for (const ConnectorAccountStatePtr& account : state.listConnectorAccountsWithParentID(sharedFolderId)) {
            each(*account);
        }
        for (const SecureCodeStatePtr& code : state.listCodesWithParentID(sharedFolderId)) each(*code);
        for (const FolderStatePtr& sub : state.listFoldersWithParentID(sharedFolderId)) {
            if (sub->isSharedVault()) continue;
            walk(sub->id(), each(*sub));
        }
    };

    const SharedElementCopy& asked = copies.front();
    const CredentialElementStatePtr element = byId.value(asked.elementId);
    if (!element) return queued;
    const QString holder = carry(*element, asked.copyId, std::nullopt);
    if (dynamic_cast<const FolderState*>(element.get())) walk(asked.elementId, holder);
    return queued;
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
        std::vector<SharedElementCopy> copies{{folderId, copyId}};
        _queueFolderTreeCopy(*state, folderId, copyId, visited, &copies);
        auto asking = _askUnsharing(sharedVaultId, queued, std::move(copies));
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
        const QString copyId = _queueItemCopy(kind, *item, targetFolderId);
        auto asking = _askUnsharing(sharedVaultId, queued, {{itemId, copyId}});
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
