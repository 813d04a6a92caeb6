// The state after an edit made from the published state: the logs the
// published state was built from are noted (each stored log by its revision,
// each queue by a copy), and a rebuild that finds them again with events
// added at the end of queues only applies those events to the published
// state (PersoVaultStateUnlocked::withAppendedEvents). Anything else (a
// synchronisation, an unlock, a shared vault added or dropped, an event only
// the replay handles) replays every log, which stays the reference.

#include "business_logic/business_state/PersoVaultSearchKeys.h"
#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/business_state/vault_list/BrowserExtensionRefresh.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "business_logic/services/foundation/StateError.h"
#include "business_logic/stories/perso_vault/PersoReplayBasis.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <span>
#include <utility>

namespace {

// The log as it stands.
PersoReplayLog persoFollowLogOf(const QString& sharedVaultId, const EventList* stored,
                                const std::vector<TessarynEvent>* queue) {
    PersoReplayLog log{sharedVaultId, stored != nullptr, stored ? stored->revision() : 0, {}};
    if (queue) log.queue = *queue;
    return log;
}

// The events added at the end of the noted queue, or none when the log
// changed otherwise.
std::optional<std::span<const TessarynEvent>> persoFollowAdded(const PersoReplayLog& noted, const EventList* stored,
                                                               const std::vector<TessarynEvent>* queue) {
    if (noted.hasContent != (stored != nullptr)) return std::nullopt;
    if (!stored) return std::span<const TessarynEvent>();
    if (stored->revision() != noted.storedRevision || queue->size() < noted.queue.size()) return std::nullopt;
    for (std::size_t i = 0; i < noted.queue.size(); ++i)
        if ((*queue)[i] != noted.queue[i]) return std::nullopt;
    return std::span<const TessarynEvent>(*queue).subspan(noted.queue.size());
}

}  // namespace

PersoVaultStateUnlockedPtr PersoVaultEngine::replayAllLogs() {
    static const EventList kNoStoredEvents;
    static const std::vector<TessarynEvent> kNoQueuedEvents;
    const EventLogView events = rawContent ? EventLogView(rawContent->eventList, rawContent->eventQueue)
                                           : EventLogView(kNoStoredEvents, kNoQueuedEvents);
    SharedVaultEventLogs sharedVaultEvents;
    for (const auto& [id, vault] : sharedVaults) {
        if (vault->hasContent()) {
            sharedVaultEvents.set(id, EventLogView(vault->content().eventList, vault->content().eventQueue));
        } else {
            sharedVaultEvents.set(id, EventLogView(kNoStoredEvents, kNoQueuedEvents));
        }
    }
    return PersoVaultStateUnlocked::initWithEvents(events, sharedVaultEvents, m_refusedEvents);
}

void PersoVaultEngine::noteReplayBasis(const PersoVaultStateUnlockedPtr& state) {
    m_replayBasis.reset();
    if (!rawContent || !state) return;
    auto basis = std::make_unique<PersoReplayBasis>();
    basis->state = state;
    basis->logs.reserve(sharedVaults.size() + 1);
    basis->logs.push_back(persoFollowLogOf(QString(), &rawContent->eventList, &rawContent->eventQueue));
    for (const auto& [id, vault] : sharedVaults) {
        const bool has = vault->hasContent();
        basis->logs.push_back(persoFollowLogOf(id, has ? &std::as_const(*vault).content().eventList : nullptr,
                                               has ? &std::as_const(*vault).content().eventQueue : nullptr));
    }
    m_replayBasis = std::move(basis);
}

bool PersoVaultEngine::logsStandAsNoted(const PersoReplayBasis& basis) const {
    if (!rawContent || basis.logs.size() != sharedVaults.size() + 1) return false;
    const auto unchanged = [](const PersoReplayLog& noted, const EventList* stored,
                              const std::vector<TessarynEvent>* queue) {
        const auto added = persoFollowAdded(noted, stored, queue);
        return added && added->empty();
    };
    if (!basis.logs[0].sharedVaultId.isEmpty() ||
        !unchanged(basis.logs[0], &rawContent->eventList, &rawContent->eventQueue))
        return false;
    std::size_t log = 1;
    for (const auto& [id, vault] : sharedVaults) {
        const PersoReplayLog& noted = basis.logs[log++];
        const PersoSharedVaultOrchestrator& shared = *vault;
        const bool has = shared.hasContent();
        if (noted.sharedVaultId != id || !unchanged(noted, has ? &shared.content().eventList : nullptr,
                                                    has ? &shared.content().eventQueue : nullptr))
            return false;
    }
    return true;
}

void PersoVaultEngine::noteReplayBasisIfCurrent(std::unique_ptr<PersoReplayBasis> built) {
    m_replayBasis.reset();
    if (built && logsStandAsNoted(*built)) m_replayBasis = std::move(built);
}

PersoVaultStateUnlockedPtr PersoVaultEngine::followAddedEvents() {
    if (!m_replayBasis || !rawContent) return nullptr;
    PersoReplayBasis& basis = *m_replayBasis;
    // Published since, or the shared vaults changed: replayed whole.
    if (value().get() != basis.state.get() || basis.logs.size() != sharedVaults.size() + 1) return nullptr;

    const RawPersoVaultContent& own = *rawContent;
    std::vector<std::span<const TessarynEvent>> added;
    added.reserve(basis.logs.size());
    const auto ownAdded = persoFollowAdded(basis.logs[0], &own.eventList, &own.eventQueue);
    if (!ownAdded) return nullptr;
    added.push_back(*ownAdded);
    std::size_t log = 1;
    for (const auto& [id, vault] : sharedVaults) {
        const PersoReplayLog& noted = basis.logs[log++];
        if (noted.sharedVaultId != id) return nullptr;
        const PersoSharedVaultOrchestrator& shared = *vault;
        const bool has = shared.hasContent();
        const auto sharedAdded = persoFollowAdded(noted, has ? &shared.content().eventList : nullptr,
                                                  has ? &shared.content().eventQueue : nullptr);
        if (!sharedAdded) return nullptr;
        added.push_back(*sharedAdded);
    }

    // The vault's own log first, then the shared vaults' (their order does not matter: see withAppendedEvents).
    PersoVaultStateUnlockedPtr state = basis.state;
    for (std::size_t i = 0; i < added.size(); ++i) {
        if (added[i].empty()) continue;
        const std::optional<QString> sharedVaultId =
            i == 0 ? std::nullopt : std::optional<QString>(basis.logs[i].sharedVaultId);
        state = state->withAppendedEvents(sharedVaultId, added[i]);
        if (!state) return nullptr;
    }
    // Nothing added: the same state, published again (its listeners run; see publishBuiltState).
    for (std::size_t i = 0; i < added.size(); ++i)
        basis.logs[i].queue.insert(basis.logs[i].queue.end(), added[i].begin(), added[i].end());
    basis.state = state;
    return state;
}

PersoVaultStateUnlockedPtr PersoVaultEngine::followAddedEventsChecked() {
    PersoVaultStateUnlockedPtr state = followAddedEvents();
    if (!state) return state;
    return countedFollowedState(std::move(state));
}

PersoVaultStateUnlockedPtr PersoVaultEngine::countedFollowedState(PersoVaultStateUnlockedPtr state) {
    ++m_followedStates;
#ifndef NDEBUG
    // Self-checking builds compare with the whole replay, which wins.
    const PersoVaultStateUnlockedPtr replayed = replayAllLogs();
    if (!samePersoVaultStateValues(*state, *replayed)) {
        reportException(std::make_exception_ptr(StateError("the state followed from an edit differs from the replay")),
                        QStringLiteral("PersoVaultEngine.initWithEvents"));
        state = replayed;
        noteReplayBasis(state);
    }
#endif
    return state;
}

PersoVaultStateUnlockedPtr PersoVaultEngine::initWithEvents() {
    PersoVaultStateUnlockedPtr state = followAddedEventsChecked();
    if (!state) {
        state = replayAllLogs();
        noteReplayBasis(state);
    }
    publishBuiltState(state);
    return state;
}

std::unique_ptr<PersoEarlyPublication> PersoVaultEngine::publishFollowedState() {
    if (!m_replayBasis) return nullptr;
    auto publication = std::make_unique<PersoEarlyPublication>();
    publication->basisBefore = std::make_unique<PersoReplayBasis>(*m_replayBasis);
    publication->published = followAddedEventsChecked();
    if (!publication->published) {
        // Not followed: the basis was left as it stood, or forgotten.
        return nullptr;
    }
    publishBuiltState(publication->published);
    return publication;
}

void PersoVaultEngine::withdrawEarlyPublication(std::unique_ptr<PersoEarlyPublication> publication) {
    if (!publication || !rawContent || value() != publication->published) return;
    m_replayBasis = std::move(publication->basisBefore);
    publishBuiltState(m_replayBasis->state);
}

PersoVaultStateUnlockedPtr PersoVaultEngine::initWithAllEventsReplayed() {
    PersoVaultStateUnlockedPtr state = replayAllLogs();
    noteReplayBasis(state);
    publishBuiltState(state);
    return state;
}

void PersoVaultEngine::publishBuiltState(const PersoVaultStateUnlockedPtr& state) {
    PersoVaultStatePtr previous = value();
    if (previous == state) {
        // A rebuild that found nothing new: its listeners run all the same.
        notify();
    } else {
        setValue(state);
    }
    // The state it replaces is freed off the UI thread when nothing else holds it.
    releaseInWorker(std::move(previous));
    // The search keys are made in a worker while the vault is shown, not at the first keystroke.
    (void)preparePersoSearchKeysInWorker(state);
}

namespace {

// Below this many events a batch is followed on this thread (followAddedEvents).
constexpr std::size_t kFollowBatchInWorker = 256;

// What the worker of a large batch makes from the noted queue and the batch:
// the queue with the batch at its end (the batch moved in), the same list for
// the basis (copied), and the state that follows from the basis's (or none).
struct PersoBatchFollow {
    std::vector<TessarynEvent> queue;
    std::vector<TessarynEvent> noted;
    PersoVaultStateUnlockedPtr state;
};

void persoAppendMoved(std::vector<TessarynEvent>& to, std::vector<TessarynEvent>& from, std::size_t first = 0) {
    if (to.empty() && first == 0) {
        to = std::move(from);
        return;
    }
    to.reserve(to.size() + from.size() - first);
    for (std::size_t i = first; i < from.size(); ++i) to.push_back(std::move(from[i]));
}

}  // namespace

QCoro::Task<> PersoVaultEngine::_queueEventsAndRebuild(std::vector<TessarynEvent> events) {
    const auto self = shared_from_this();
    requireRawContent();
    const bool follows = events.size() > kFollowBatchInWorker && m_replayBasis &&
                         value().get() == m_replayBasis->state.get() && logsStandAsNoted(*m_replayBasis);
    if (!follows) {
        persoAppendMoved(requireRawContent().eventQueue, events);
        _rebuildFullState();
        co_return;
    }
    // The basis is set aside while the worker runs: a rebuild meanwhile
    // replays every log and notes its own basis.
    std::unique_ptr<PersoReplayBasis> basis = std::move(m_replayBasis);
    const uint64_t locks = m_locks;
    const std::size_t notedLength = basis->logs.front().queue.size();
    auto making = QtConcurrent::run([noted = std::move(basis->logs.front().queue), batch = std::move(events),
                                     state = basis->state]() mutable {
        auto made = std::make_shared<PersoBatchFollow>();
        try {
            made->state = state->withAppendedEvents(std::nullopt, batch);
        } catch (...) {
            made->state = nullptr;  // left to the replay, which reports what it refuses
        }
        made->noted.reserve(noted.size() + batch.size());
        made->noted = noted;
        made->noted.insert(made->noted.end(), batch.begin(), batch.end());
        made->queue = std::move(noted);
        persoAppendMoved(made->queue, batch);
        // What the lists held before is released here.
        noted = {};
        batch = {};
        state.reset();
        return made;
    });
    std::shared_ptr<PersoBatchFollow> made = co_await making;
    // Locked meanwhile (even if unlocked since): the events are dropped.
    if (locks != m_locks) throw VaultLockedException();
    RawPersoVaultContent& content = requireRawContent();

    // Nothing published, rebuilt or queued meanwhile: the queue the worker
    // made replaces the one it started from, which it begins with.
    const bool current = made->state && !m_replayBasis && value().get() == basis->state.get() &&
                         content.eventQueue.size() == notedLength &&
                         std::equal(content.eventQueue.begin(), content.eventQueue.end(), made->queue.begin());
    if (current) {
        content.eventQueue.swap(made->queue);
        basis->logs.front().queue = std::move(made->noted);
        basis->state = made->state;
        noteReplayBasisIfCurrent(std::move(basis));
    }
    if (!current || !m_replayBasis) {
        // The queue and the logs moved on: the batch goes after what was
        // queued meanwhile, and the state is rebuilt from what the logs hold.
        if (!current) persoAppendMoved(content.eventQueue, made->queue, notedLength);
        releaseInWorker(std::move(made));
        _rebuildFullState();
        co_return;
    }
    releaseInWorker(std::move(made));
    publishBuiltState(countedFollowedState(m_replayBasis->state));
    broadcastRefreshVaultsInBrowserExtensions();
}
