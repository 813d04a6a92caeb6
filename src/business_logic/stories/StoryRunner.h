#pragma once

// What the stories of every group have in common (items, devices, sharing,
// connectors, import and export...): their callback types, the engine of the
// current vault, and the run of the story itself.
//
// A run writes the story's log line, shows the loader and sets the
// synchronisation indicator to syncing, then awaits the story's body, which
// reaches the current vault's engine through the run. When the body ends with
// success, the loader is hidden, the indicator set to success and the story's
// onSuccess called; when it ends quietly (a refusal that the story already
// told, or a question the user declined), only the loader and indicator are
// closed. Any failure hides the loader, sets the indicator to failure, reports
// the error under the story's name and calls the story's error callback;
// nothing is rethrown, and what the engine already queued or synchronised
// stays. Stories differ by options: one that shows no loader, one that drives
// no indicator, one whose body shows the loader itself after steps that may
// end it first, one whose success callback comes before the loader closes.
//
// A synchronisation that an engine gave up quietly (the Pro server could not
// be reached: the engine put the indicator to failure, the edits stay queued)
// leaves the indicator at failure: no run sets it back to success. A personal
// engine whose synchronisation could not reach the server once the change was
// written on this device (SynchronisationPostponedError) is the same: the
// story ends as a success with the indicator at failure, and no failure is
// reported under its name (the engine reported the synchronisation's).
//
// UI thread only.

#include "business_logic/services/foundation/StateError.h"

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

class ConnectorAccountState;
class FolderForDisplay;
class InternetAccountState;
class PersoVaultEngine;
class ProVaultEngine;
class TessarynException;

namespace story {

using OnSuccess = std::function<void()>;
// Called with the error when it is one of the system's own (TessarynException).
using OnTypedError = std::function<void(const TessarynException& error)>;
// Called with the error when it is one of the system's own, with null
// otherwise. The pointer lives for the call only.
using OnErrorOrNone = std::function<void(const TessarynException* error)>;
// Completes with true to go on.
using AskConfirmation = std::function<QCoro::Task<bool>()>;
// Completes with the folder chosen, or none when the user chose nothing.
using AskTargetFolder = std::function<QCoro::Task<std::shared_ptr<const FolderForDisplay>>()>;
// Given the current vault's name; completes with the user's display name, or
// none when the user gave none.
using AskMyName = std::function<QCoro::Task<std::optional<QString>>(QString vaultName)>;

// A story needs the open vault and none is current. Not one of the system's
// own errors (TessarynException): a screen never shows it as a user's mistake.
class NoCurrentVaultException final : public StateError {
public:
    NoCurrentVaultException() : StateError("no vault is current") {}
};
// The current vault's index names no orchestrator of its kind in the vault list.
class MissingVaultEngineException final : public StateError {
public:
    MissingVaultEngineException() : StateError("the current vault has no orchestrator") {}
};

// The unlocked engine of the current vault. Operations whose signatures are
// the same on both engines are called through one generic lambda:
//     std::visit([&](const auto& engine) { return engine->editFolderName(id, name); }, run.engine());
using Engine = std::variant<std::shared_ptr<ProVaultEngine>, std::shared_ptr<PersoVaultEngine>>;

// The engine of the current vault, chosen by its kind: NoCurrentVaultException
// when no vault is current, MissingVaultEngineException when the vault list
// holds no orchestrator of that kind for its index, VaultLockedException while
// it is locked.
Engine currentEngine();
inline bool isPro(const Engine& engine) { return engine.index() == 0; }

// The engine of the vault at index of that kind (a vault the user chose, which
// need not be the current one), with the same failures as currentEngine().
Engine vaultEngine(int64_t index, bool isPro);
// The internet and connector accounts of the engine's unlocked state;
// VaultLockedException while it has none.
std::vector<std::shared_ptr<const InternetAccountState>> internetAccountsOf(const Engine& engine);
std::vector<std::shared_ptr<const ConnectorAccountState>> connectorAccountsOf(const Engine& engine);

// The vault a link's chooser handed back: its index, none when the user closed
// the choice, and whether it is a Pro vault.
struct ChosenVault {
    std::optional<int64_t> index;
    bool isPro = false;
};
using ChooseVault = std::function<QCoro::Task<ChosenVault>()>;

// How a story's failure reaches its screen.
struct StoryFailureRoute {
    // The name the failure is reported under.
    QString reportName;
    // The story's error callback(s), given the failure.
    std::function<void(const std::exception_ptr& error)> callback;
    // The report comes after the callback instead of before it.
    bool callbackFirst = false;
    // Whether that failure is reported at all (every failure when unset).
    std::function<bool(const std::exception_ptr& error)> isReported;
};

// onError(e) for the system's own errors, onUnexpectedError() for the others.
StoryFailureRoute typedOrUnexpected(QString reportName, OnTypedError onError, OnSuccess onUnexpectedError);
// onError() for every error; callbackFirst as the story has it.
StoryFailureRoute plainError(QString reportName, OnSuccess onError, bool callbackFirst = false);
// onError(e or null), then the report.
StoryFailureRoute typedOrNoneThenReport(QString reportName, OnErrorOrNone onError);
// For the moves: onMoveUnfinished(e) for a move between vaults that was not
// done at once (finished at the next synchronisation, or the element kept:
// MovedCopies.h), whose message tells which; onError() for every other error.
StoryFailureRoute moveFailure(QString reportName, OnTypedError onMoveUnfinished, OnSuccess onError);

// Reports the failure (unless the route leaves it out) and calls the story's
// callback, in the route's order.
void endStoryWithFailure(const std::exception_ptr& error, const StoryFailureRoute& route);

// The failure a story is handing to its screen while the story's error
// callback runs, null otherwise: a callback that is not given the error
// (onError()) can still tell why the action failed (the system's reason of a
// change that could not be saved on this device).
std::exception_ptr failureBeingTold();

struct StoryOptions {
    // The loader is shown while the story works.
    bool showsLoader = true;
    // The synchronisation indicator follows the story.
    bool drivesIndicator = true;
    // Loader and indicator start right after the log line; otherwise the body
    // starts them (StoryRun::begin) once its own checks passed.
    bool beginsAtOnce = true;
    // onSuccess is called before the loader is hidden.
    bool successBeforeLoaderHidden = false;
};

// The options of a story whose own checks come before the loader.
inline StoryOptions beginningLater() {
    StoryOptions options;
    options.beginsAtOnce = false;
    return options;
}

// One run of a story, handed to its body.
class StoryRun {
public:
    explicit StoryRun(StoryOptions options);
    StoryRun(const StoryRun&) = delete;
    StoryRun& operator=(const StoryRun&) = delete;

    // Shows the loader and sets the indicator to syncing, as the options
    // allow; nothing when already begun.
    void begin();
    // Hides the loader and sets the indicator to success, unless a
    // synchronisation of the story was given up (the indicator then stays at
    // failure). Nothing when not begun; begin() may start them again.
    void endWithSuccess();
    // Hides the loader and sets the indicator to failure. Nothing when not begun.
    void endWithFailure();
    bool begun() const { return m_begun; }

    // The current vault's engine, read at the first call (currentEngine()),
    // unless the story gave its own (a vault the user chose).
    const Engine& engine();
    void useEngine(Engine engine) { m_engine = std::move(engine); }

    // The mark taken when the run began: the changes the story queues come
    // after it (a personal engine saves them before it synchronises).
    uint64_t changeMark() const { return m_changeMark; }

    // A synchronisation of the story was given up by its engine.
    void synchronisationGivenUp() { m_givenUp = true; }
    // A synchronisation of the story could not reach the server, its changes
    // kept on this device: given up, with the indicator set to failure.
    void synchronisationPostponed();

private:
    StoryOptions m_options;
    bool m_begun = false;
    bool m_givenUp = false;
    uint64_t m_changeMark = 0;
    std::optional<Engine> m_engine;
};

enum class StoryEnd {
    // Loader and indicator closed with success, then onSuccess.
    success,
    // Loader and indicator closed with success when begun, no callback.
    quiet,
};

// The story's own steps on its run. Anything it raises, also before its task
// starts, is the story's failure.
using StoryBody = std::function<QCoro::Task<StoryEnd>(StoryRun& run)>;

// A body that makes one call on the run's engine, then ends with success.
// `call` takes the engine of either kind and returns the call's task:
//     oneEngineCall([id](const auto& engine) { return engine->deleteFolder(id); })
template <typename Call>
StoryBody oneEngineCall(Call call) {
    return [call = std::move(call)](StoryRun& run) -> QCoro::Task<StoryEnd> {
        auto calling = std::visit(call, run.engine());
        co_await std::move(calling);
        co_return StoryEnd::success;
    };
}

// Writes logText first when given (a story that logs after checks of its own
// writes it itself), then runs the body as described at the top. Never raises.
QCoro::Task<> runStory(std::optional<QString> logText, StoryBody body, OnSuccess onSuccess, StoryFailureRoute failure,
                       StoryOptions options = {});
// The common form: failures reported under name, then onError().
QCoro::Task<> runStory(QString name, std::optional<QString> logText, StoryBody body, OnSuccess onSuccess,
                       OnSuccess onError, StoryOptions options = {});

// ---- the synchronisations the stories run --------------------------------------------

// Both first write what the story queued in a personal vault on this device
// (PersoVaultEngine::saveChangesSince the run's mark): a change that cannot
// be written is taken back, and its failure is the story's.
//
// The full synchronisation of the engine (its shared vaults included). An
// engine that gave the main vault up (or put it off) marks the run; the failures of single
// shared vaults or contacts that a personal one collects were reported by it
// and do not fail the story. True when the main vault is in step.
QCoro::Task<bool> launchFullSynchro(StoryRun& run, Engine engine);
// The synchronisation of the main vault, then the state rebuilt: the Pro
// engine's launchProVaultSynchroThenRefreshState, the personal engine's
// launchDeviceSynchroThenRefreshState. An engine that gave it up (or put it
// off) marks the run. True when the main vault is in step.
QCoro::Task<bool> launchMainVaultSynchroThenRefreshState(StoryRun& run, Engine engine);

// The state rebuilt from what the engine holds (nothing while it is locked):
// for stories that queued changes without rebuilding and then failed.
void rebuildEngineState(const Engine& engine);

}  // namespace story
