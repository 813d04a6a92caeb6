#pragma once

// What the stories of shared folders, shared items and Pro shared-vault
// recipients have in common: their callback types, the engine of the current
// vault, the shared vault an element id names, and the run of one story's
// change (loader, synchronisation indicator, success and failure).
//
// A story's own steps before the change (its form, target folder,
// confirmation) come first and may end it quietly; then it writes its log
// line and hands its change to runSharedVaultStoryChange.

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class FolderForDisplay;
class PersoVaultEngine;
class ProVaultEngine;
class TessarynException;

namespace sharedvaultstory {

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

// The unlocked engine of the current vault: exactly one of the two is set.
struct StoryEngines {
    std::shared_ptr<ProVaultEngine> pro;
    std::shared_ptr<PersoVaultEngine> perso;
};

// The engine of the current vault, chosen by its kind: StateError when no
// vault is current or it has no orchestrator, VaultLockedException while it is
// locked.
StoryEngines currentStoryEngines();

// The Pro shared vault an element id names: its part before the first "/" is
// "sv" followed by decimal digits, and the unlocked vault holds that shared
// vault; UnknownProSharedVaultError otherwise.
int64_t requireProSharedVaultOf(const ProVaultEngine& engine, const QString& elementId);
// UnknownProSharedVaultError unless the unlocked vault holds that shared vault.
void requireProSharedVault(const ProVaultEngine& engine, int64_t sharedVaultId);
// The personal shared vault an element id names: the id holds "/" and the
// vault holds the shared vault of its part before it; UnknownSharedVaultException otherwise.
void requirePersoSharedVaultOf(const PersoVaultEngine& engine, const QString& elementId);

// How a story's failure reaches its screen.
struct StoryFailureRoute {
    // The name the failure is reported under.
    QString reportName;
    // The story's error callback(s), given the failure.
    std::function<void(const std::exception_ptr& error)> callback;
    // The report comes after the callback instead of before it.
    bool callbackFirst = false;
};

// onError(e) for the system's own errors, onUnexpectedError() for the others.
StoryFailureRoute typedOrUnexpected(QString reportName, OnTypedError onError, OnSuccess onUnexpectedError);
// onError() for every error; callbackFirst as the story has it.
StoryFailureRoute plainError(QString reportName, OnSuccess onError, bool callbackFirst = false);
// onError(e or null), then the report.
StoryFailureRoute typedOrNoneThenReport(QString reportName, OnErrorOrNone onError);

// Reports the failure and calls the story's callback, in the route's order.
void endStoryWithFailure(const std::exception_ptr& error, const StoryFailureRoute& route);

// The change of a story, given the current vault's engine. Anything it
// raises, also before its task starts, is the story's failure.
using StoryChange = std::function<QCoro::Task<>(const StoryEngines& engines)>;

// The changes of both kinds of vault that act on the shared vault of an
// element (a shared folder or a shared item), which must be one the vault
// holds: the user leaves it (in a Pro vault found among the recipients by
// e-mail); it is deleted for every member; it is placed in a folder of the
// vault (synchronised).
StoryChange leaveSharedVaultOf(QString elementId);
StoryChange deleteSharedVaultOf(QString elementId);
StoryChange placeSharedVaultOf(QString elementId, QString targetFolderId);

// Shows the loader and sets the indicator to syncing, picks the current
// vault's engine and awaits the change. Success: the loader hidden, the
// indicator on success, then onSuccess (onSuccess first when
// successBeforeLoaderHidden). Failure: the loader hidden, the indicator on
// failure, then the route. Never raises.
QCoro::Task<> runSharedVaultStoryChange(StoryChange change, OnSuccess onSuccess, StoryFailureRoute failure,
                                        bool successBeforeLoaderHidden = false);

}  // namespace sharedvaultstory
