// The state after an edit made from the published state: the logs the
// published state was built from are noted (each stored log by its revision,
// each queue by a copy), and a rebuild that finds them again with events
// added at the end of queues only applies those events to the published
// state (PersoVaultStateUnlocked::withAppendedEvents). Anything else (a
// synchronisation, an unlock, a shared vault added or dropped, an event only
// the replay handles) replays every log, which stays the reference.

#include "business_logic/business_state/PersoVaultSearchKeys.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "business_logic/services/foundation/StateError.h"
#include "business_logic/stories/perso_vault/PersoReplayBasis.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"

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

void PersoVaultEngine::noteReplayBasisIfCurrent(std::unique_ptr<PersoReplayBasis> built) {
    m_replayBasis.reset();
    if (!built || !rawContent || built->logs.size() != sharedVaults.size() + 1) return;
    const auto unchanged = [](const PersoReplayLog& noted, const EventList* stored,
                              const std::vector<TessarynEvent>* queue) {
        const auto added = persoFollowAdded(noted, stored, queue);
        return added && added->empty();
    };
    if (!built->logs[0].sharedVaultId.isEmpty() ||
        !unchanged(built->logs[0], &std::as_const(*rawContent).eventList, &rawContent->eventQueue))
        return;
    std::size_t log = 1;
    for (const auto& [id, vault] : sharedVaults) {
        const PersoReplayLog& noted = built->logs[log++];
        const PersoSharedVaultOrchestrator& shared = *vault;
        const bool has = shared.hasContent();
        if (noted.sharedVaultId != id || !unchanged(noted, has ? &shared.content().eventList : nullptr,
                                                    has ? &shared.content().eventQueue : nullptr))
            return;
    }
    m_replayBasis = std::move(built);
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
