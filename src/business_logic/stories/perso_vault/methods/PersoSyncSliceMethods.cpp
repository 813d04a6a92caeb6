// The UI-thread work of a synchronisation over a large log: the vault file's
// snapshot and the state's inputs are copies of the logs (a copy shares the
// log's blocks, so it costs a pointer per block of 256 events and never walks
// the events), the replay runs in a worker, and the copies are released
// there too.

#include "business_logic/business_state/PersoVaultSearchKeys.h"
#include "business_logic/business_state/app_indicators/SyncLock.h"
#include "business_logic/business_state/vault_list/BrowserExtensionRefresh.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "business_logic/stories/perso_vault/PersoEventLogSynchro.h"
#include "business_logic/stories/perso_vault/PersoReplayBasis.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <memory>
#include <utility>
#include <vector>

namespace {

// A snapshot of a stored log that a worker may read while the log changes.
std::shared_ptr<EventList> persoSnapshotOfLog(const EventList& source) { return std::make_shared<EventList>(source); }

// What the replay of a worker reads: copies of the logs, the worker's own.
struct PersoSliceReplayInputs {
    struct SharedLog {
        QString id;
        std::shared_ptr<EventList> stored;
        std::vector<TessarynEvent> queue;
    };
    std::shared_ptr<EventList> stored;
    std::vector<TessarynEvent> queue;
    std::vector<SharedLog> shared;
};

struct PersoSliceReplayOutcome {
    PersoVaultStateUnlockedPtr state;
    // The password counts of its internet accounts, made in the worker too.
    PasswordOccurrences passwordCounts;
    std::exception_ptr error;
};

}  // namespace

QCoro::Task<> PersoVaultEngine::_persistInSlices(const SyncScope& scope) {
    scope.requireHeld(syncLock());
    if (!rawContent) co_return;
    const auto self = shared_from_this();
    // The snapshot shares the log's blocks: nothing on this thread walks the log.
    auto writing = _writeContentSnapshot(*rawContent);
    co_await std::move(writing);
}

QCoro::Task<PersoStoredLogDigest> PersoVaultEngine::_digestStoredLog() {
    const auto self = shared_from_this();
    auto stored = persoSnapshotOfLog(std::as_const(requireRawContent()).eventList);
    auto future = QtConcurrent::run([stored = std::move(stored)]() mutable {
        auto digest = std::make_shared<PersoStoredLogDigest>();
        digest->highestIndex = PersoEventLogSynchro::highestIndex(*stored);
        digest->missingIndexes = PersoEventLogSynchro::missingIndexes(*stored);
        for (const auto& [index, event] : std::as_const(*stored)) {
            if (isSharedVaultListEvent(event)) {
                digest->sharedVaultEvents.push_back(event);
            } else if (isTrustedContactListEvent(event)) {
                digest->trustedContactEvents.push_back(event);
            } else if (event.is<DeviceAdditionEvent>()) {
                digest->deviceAdditions.push_back(event);
            }
        }
        stored.reset();  // the snapshot is released here, off the UI thread
        return digest;
    });
    const std::shared_ptr<PersoStoredLogDigest> digest = co_await future;
    co_return std::move(*digest);
}

QCoro::Task<> PersoVaultEngine::_rebuildFullStateInSlices(const SyncScope& scope) {
    scope.requireHeld(syncLock());
    const auto self = shared_from_this();
    if (!rawContent) co_return;
    PersoVaultStatePtr published = value();
    auto inputs = std::make_shared<PersoSliceReplayInputs>();
    // What the state is built from, noted for the edits that follow it.
    auto basis = std::make_unique<PersoReplayBasis>();
    basis->logs.push_back(PersoReplayLog{QString(), true, std::as_const(*rawContent).eventList.revision(), {}});
    inputs->stored = persoSnapshotOfLog(std::as_const(*rawContent).eventList);
    // The shared vaults as they stand now, each kept alive while its log is copied.
    std::vector<std::pair<QString, PersoSharedVaultOrchestratorPtr>> vaults;
    for (const auto& [id, vault] : sharedVaults) vaults.emplace_back(id, vault);
    for (const auto& [id, vault] : vaults) {
        PersoSliceReplayInputs::SharedLog log{id, std::make_shared<EventList>(), {}};
        PersoReplayLog& noted = basis->logs.emplace_back(PersoReplayLog{id, vault->hasContent(), 0, {}});
        if (vault->hasContent()) {
            noted.storedRevision = std::as_const(*vault).content().eventList.revision();
            log.stored = persoSnapshotOfLog(std::as_const(*vault).content().eventList);
            log.queue = vault->content().eventQueue;
            noted.queue = log.queue;
        }
        inputs->shared.push_back(std::move(log));
    }
    if (!rawContent) co_return;
    inputs->queue = rawContent->eventQueue;
    const std::vector<TessarynEvent> queueReplayed = inputs->queue;
    basis->logs.front().queue = queueReplayed;

    RefusedEventReports* reports = &m_refusedEvents;  // safe from any thread; this engine outlives the worker
    // The elements that did not change keep their objects, as after an edit.
    PersoVaultStateUnlockedPtr shown = std::dynamic_pointer_cast<const PersoVaultStateUnlocked>(published);
    auto future = QtConcurrent::run([inputs = std::move(inputs), reports, shown = std::move(shown)]() mutable {
        auto outcome = std::make_shared<PersoSliceReplayOutcome>();
        try {
            SharedVaultEventLogs sharedLogs;
            for (const PersoSliceReplayInputs::SharedLog& log : inputs->shared) {
                sharedLogs.set(log.id, EventLogView(*log.stored, log.queue));
            }
            outcome->state = PersoVaultStateUnlocked::initWithEvents(EventLogView(*inputs->stored, inputs->queue),
                                                                     sharedLogs, *reports);
            if (shown) outcome->state = withElementsOf(outcome->state, *shown);
            outcome->passwordCounts = PasswordOccurrenceCounter::countOf(outcome->state->internetAccounts);
        } catch (...) {
            outcome->error = std::current_exception();
        }
        inputs.reset();  // the copies are released here, off the UI thread
        shown.reset();
        return outcome;
    });
    const std::shared_ptr<PersoSliceReplayOutcome> outcome = co_await future;
    if (outcome->error) std::rethrow_exception(outcome->error);

    if (!rawContent) co_return;
    if (value() != published || rawContent->eventQueue != queueReplayed) {
        // The content moved on while the worker ran: the state of what it now holds.
        _rebuildFullState();
        co_return;
    }
    PersoVaultStatePtr previous = std::move(published);  // the state now published, held here
    basis->state = outcome->state;
    noteReplayBasisIfCurrent(std::move(basis));
    passwordOccurences.adopt(outcome->state, outcome->state->internetAccounts, std::move(outcome->passwordCounts));
    setValue(outcome->state);
    (void)preparePersoSearchKeysInWorker(outcome->state);
    broadcastRefreshVaultsInBrowserExtensions();
    // The state it replaces is released off the UI thread when nothing else holds it.
    releaseInWorker(std::move(previous));
}
