/*
 * Runs a story, a coroutine body with its loader, indicator and callbacks, and brings it to one of
 * its ends. runStory makes a StoryRun, which the body uses to reach the engine and to note a
 * synchronisation that did not go through, and which then settles the loader and indicator.
 * Failures follow a StoryFailureRoute, built by one of the factories here and carried out by
 * endStoryWithFailure. The failure whose callback is running is shared through one global.
 */
#include "business_logic/stories/StoryRunner.h"

#include "business_logic/business_state/app_indicators/LoadingState.h"
#include "business_logic/business_state/app_indicators/SyncState.h"
#include "business_logic/business_state/exceptions/TessarynException.h"
#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/stories/StoryFailures.h"
#include "business_logic/stories/offline/MovedCopies.h"
#include "business_logic/stories/offline/SynchronisationPostponed.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"
#include "business_logic/stories/pro_vault/ProVaultEngine.h"

#include <utility>

namespace story {

// Looks the vault up at each call, so two calls may give different engines if the user changes
// vault between them; StoryRun::engine keeps the first.
Engine currentEngine() {
    const std::optional<CurrentVault> vault = currentVault().value();
    if (!vault) throw NoCurrentVaultException();
    return vaultEngine(vault->index, vault->isPro);
}

Engine vaultEngine(int64_t index, bool isPro) {
    if (isPro) {
        // The cast gives null both for an absent engine and for one of another type, so one test
        // covers the two.
        auto engine = std::dynamic_pointer_cast<ProVaultEngine>(proVault(index));
        if (!engine) throw MissingVaultEngineException();
        if (!engine->hasRawProVaultContent()) throw VaultLockedException();
        return engine;
    }
    auto engine = std::dynamic_pointer_cast<PersoVaultEngine>(personalVault(index));
    if (!engine) throw MissingVaultEngineException();
    if (!engine->rawContent) throw VaultLockedException();
    return engine;
}

// Tests for the state itself, since the engine passed in may have been obtained well before this
// call.
std::vector<InternetAccountStatePtr> internetAccountsOf(const Engine& engine) {
    return std::visit(
        [](const auto& e) {
            const auto state = e->unlockedState();
            if (!state) throw VaultLockedException();
            return state->internetAccounts;
        },
        engine);
}

// As for internetAccountsOf, an absent state raises VaultLockedException, so that a locked vault
// is not mistaken for an empty list.
std::vector<ConnectorAccountStatePtr> connectorAccountsOf(const Engine& engine) {
    return std::visit(
        [](const auto& e) {
            const auto state = e->unlockedState();
            if (!state) throw VaultLockedException();
            return state->connectorAccounts;
        },
        engine);
}

// The last two values are read by endStoryWithFailure: false puts the report before the callback,
// and the empty filter means that every failure is reported.
StoryFailureRoute typedOrUnexpected(QString reportName, OnTypedError onError, OnSuccess onUnexpectedError) {
    return {std::move(reportName),
            [onError = std::move(onError), onUnexpectedError = std::move(onUnexpectedError)](
                const std::exception_ptr& error) {
                handOffFailure(error, [&](const TessarynException* typed) {
                    // A typed failure without onError calls nothing; it does not fall to
                    // onUnexpectedError.
                    if (typed && onError) onError(*typed);
                    if (!typed && onUnexpectedError) onUnexpectedError();
                });
            },
            false,
            {}};
}

// The callback is not given the failure; it can read it from failureBeingTold while it runs.
StoryFailureRoute plainError(QString reportName, OnSuccess onError, bool callbackFirst) {
    return {std::move(reportName),
            [onError = std::move(onError)](const std::exception_ptr&) {
                if (onError) onError();
            },
            callbackFirst,
            {}};
}

// Here the callback comes before the report. It is called for untyped failures too, with null in
// place of the exception.
StoryFailureRoute typedOrNoneThenReport(QString reportName, OnErrorOrNone onError) {
    return {std::move(reportName),
            [onError = std::move(onError)](const std::exception_ptr& error) {
                if (onError) handOffFailure(error, onError);
            },
            true,
            {}};
}

StoryFailureRoute moveFailure(QString reportName, OnTypedError onMoveUnfinished, OnSuccess onError) {
    return {std::move(reportName),
            [onMoveUnfinished = std::move(onMoveUnfinished), onError = std::move(onError)](
                const std::exception_ptr& error) {
                // Without onMoveUnfinished, an unfinished move is told through onError like any
                // other failure, so that the screen still hears of it.
                if (!isUnfinishedMoveError(error) || !onMoveUnfinished) {
                    if (onError) onError();
                    return;
                }
                handOffFailure(error, [&](const TessarynException* typed) {
                    if (typed) onMoveUnfinished(*typed);
                });
            },
            false,
            {}};
}

namespace {

// The failure whose callback runs (callbacks may start another story's failure: nested).
std::exception_ptr g_failureBeingTold;

}  // namespace

// Null when no failure callback is running.
std::exception_ptr failureBeingTold() { return g_failureBeingTold; }

void endStoryWithFailure(const std::exception_ptr& error, const StoryFailureRoute& route) {
    // A route without a filter reports every failure. The filter is asked once, before the
    // callback, so both report places agree.
    const bool reported = !route.isReported || route.isReported(error);
    if (reported && !route.callbackFirst) reportException(error, route.reportName);
    if (route.callback) {
        // The outer failure is put back afterwards, so that its callback still finds its own. If
        // story B fails while A's callback runs, the global goes from null to A, B, A and null
        // again.
        std::exception_ptr outer = std::exchange(g_failureBeingTold, error);
        try {
            route.callback(error);
        } catch (...) {
            // Restored on this path too, or failureBeingTold would go on naming a failure whose
            // callback is over.
            g_failureBeingTold = std::move(outer);
            throw;
        }
        g_failureBeingTold = std::move(outer);
    }
    if (reported && route.callbackFirst) reportException(error, route.reportName);
}

// The mark is taken before the body runs; the synchronisation helpers later pass it to
// saveChangesSince.
StoryRun::StoryRun(StoryOptions options) : m_options(options), m_changeMark(UnsavedChanges::now()) {}

// A second call does nothing, so a body may call it whether or not beginsAtOnce already did, and
// the loader is shown once.
void StoryRun::begin() {
    if (m_begun) return;
    m_begun = true;
    if (m_options.showsLoader) showLoader();
    if (m_options.drivesIndicator) syncLoaderStart();
}

void StoryRun::endWithSuccess() {
    // A run that never began showed no loader and started no indicator, so there is nothing to
    // undo.
    if (!m_begun) return;
    m_begun = false;
    if (m_options.showsLoader) hideLoader();
    if (!m_options.drivesIndicator) return;
    // An engine that gave its synchronisation up put the indicator to failure
    // itself while the story ran: it stays there.
    if (m_givenUp || synchronizationState().value() == SyncState::failure) return;
    syncLoaderSuccess();
}

// The run stays begun: the loader is left for the end call to hide, and m_givenUp keeps
// endWithSuccess from turning the indicator to success.
void StoryRun::synchronisationPostponed() {
    m_givenUp = true;
    if (m_begun && m_options.drivesIndicator) syncLoaderFailure();
}

void StoryRun::endWithFailure() {
    if (!m_begun) return;
    m_begun = false;
    if (m_options.showsLoader) hideLoader();
    if (m_options.drivesIndicator) syncLoaderFailure();
}

// Found at first use and then kept, so that the story stays with one engine even if the user
// changes vault meanwhile. When currentEngine throws, nothing is kept and the next call tries
// again.
const Engine& StoryRun::engine() {
    if (!m_engine) m_engine = currentEngine();
    return *m_engine;
}

// The body is held by value in this coroutine's frame, so what its closure captures lives on while
// its own coroutine is suspended. An exception from the body does not reach the caller: it goes to
// the failure route.
QCoro::Task<> runStory(std::optional<QString> logText, StoryBody body, OnSuccess onSuccess, StoryFailureRoute failure,
                       StoryOptions options) {
    StoryRun run(options);
    StoryEnd end = StoryEnd::quiet;
    std::exception_ptr error;
    try {
        if (logText) addLog(*logText);
        if (options.beginsAtOnce) run.begin();
        auto running = body(run);
        end = co_await std::move(running);
    } catch (...) {
        error = std::current_exception();
    }
    // The change is on this device and only its synchronisation was put off:
    // the story succeeded, the indicator tells that the server was not reached.
    if (SynchronisationPostponedError::isPostponed(error)) {
        // Must come before endWithSuccess, which reads the mark set here. The body threw and
        // returned no end, so success is set by hand for onSuccess to run.
        run.synchronisationPostponed();
        error = nullptr;
        end = StoryEnd::success;
    }
    if (error) {
        // The loader is hidden before the failure callback runs.
        run.endWithFailure();
        endStoryWithFailure(error, failure);
        co_return;
    }
    // A quiet end calls neither callback but still closes the loader and indicator.
    if (end == StoryEnd::quiet) {
        run.endWithSuccess();
        co_return;
    }
    // Outside the try block, so an exception from onSuccess goes to the awaiting caller and is not
    // told as a failure of the story.
    if (options.successBeforeLoaderHidden && onSuccess) onSuccess();
    run.endWithSuccess();
    if (!options.successBeforeLoaderHidden && onSuccess) onSuccess();
}

// Short form for a screen with a single error callback: every failure takes the plainError route,
// reported under `name`.
QCoro::Task<> runStory(QString name, std::optional<QString> logText, StoryBody body, OnSuccess onSuccess,
                       OnSuccess onError, StoryOptions options) {
    auto running = runStory(std::move(logText), std::move(body), std::move(onSuccess),
                            plainError(std::move(name), std::move(onError)), options);
    co_await std::move(running);
}

namespace {

// Awaits a synchronisation of a personal engine: one put off (the server not
// reached, the changes kept on this device) marks the run. True when it ran
// through.
template <class T>
QCoro::Task<bool> awaitPersoSynchro(StoryRun& run, QCoro::Task<T> syncing) {
    bool postponed = false;
    try {
        // Only the postponement is caught; any other exception goes on to runStory as a failure.
        co_await std::move(syncing);
    } catch (const SynchronisationPostponedError&) {
        postponed = true;
    }
    if (postponed) run.synchronisationPostponed();
    co_return !postponed;
}

}  // namespace

// The engine is taken by value: this copy of the shared pointer keeps it alive while the coroutine
// is suspended.
QCoro::Task<bool> launchFullSynchro(StoryRun& run, Engine engine) {
    if (const auto* pro = std::get_if<std::shared_ptr<ProVaultEngine>>(&engine)) {
        auto syncing = (*pro)->launchFullSynchro();
        const bool inStep = co_await std::move(syncing);
        // A pro engine tells by its result that it gave up, a personal one by an exception; both
        // come out of here as false.
        if (!inStep) run.synchronisationGivenUp();
        co_return inStep;
    }
    const auto& perso = std::get<std::shared_ptr<PersoVaultEngine>>(engine);
    // The changes made since the run's mark are saved before the synchronisation starts; if saving
    // throws, it is not started.
    auto saving = perso->saveChangesSince(run.changeMark());
    co_await std::move(saving);
    auto syncing = awaitPersoSynchro(run, perso->launchFullSynchro());
    co_return co_await std::move(syncing);
}

// Follows the order of launchFullSynchro, saving first for a personal vault, and its result has
// the same meaning.
QCoro::Task<bool> launchMainVaultSynchroThenRefreshState(StoryRun& run, Engine engine) {
    if (const auto* pro = std::get_if<std::shared_ptr<ProVaultEngine>>(&engine)) {
        auto syncing = (*pro)->launchProVaultSynchroThenRefreshState();
        const bool inStep = co_await std::move(syncing);
        if (!inStep) run.synchronisationGivenUp();
        co_return inStep;
    }
    const auto& perso = std::get<std::shared_ptr<PersoVaultEngine>>(engine);
    auto saving = perso->saveChangesSince(run.changeMark());
    co_await std::move(saving);
    auto syncing = awaitPersoSynchro(run, perso->launchDeviceSynchroThenRefreshState());
    co_return co_await std::move(syncing);
}

// A locked engine is passed over without an exception: it has no content to rebuild from.
void rebuildEngineState(const Engine& engine) {
    if (const auto* pro = std::get_if<std::shared_ptr<ProVaultEngine>>(&engine)) {
        if ((*pro)->hasRawProVaultContent()) (*pro)->rebuildFullState();
        return;
    }
    const auto& perso = std::get<std::shared_ptr<PersoVaultEngine>>(engine);
    if (perso->rawContent) perso->_rebuildFullState();
}

}  // namespace story
