#pragma once

// What the stories of shared folders, shared items and Pro shared-vault
// recipients add to the stories' common run (business_logic/stories/items/
// StoryRunner.h): the current vault's engine as the two pointers these
// stories test, the shared vault an element id names, and their changes.
//
// A story's own steps before the change (its form, target folder,
// confirmation) come first and may end it quietly; then it writes its log
// line and hands its change to runSharedVaultStoryChange.

#include "business_logic/stories/StoryRunner.h"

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

namespace sharedvaultstory {

using story::AskConfirmation;
using story::AskTargetFolder;
using story::OnErrorOrNone;
using story::OnSuccess;
using story::OnTypedError;

// The unlocked engine of the current vault: exactly one of the two is set.
struct StoryEngines {
    std::shared_ptr<ProVaultEngine> pro;
    std::shared_ptr<PersoVaultEngine> perso;
};

// The engine of the current vault, chosen by its kind (story::currentEngine()).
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

using story::endStoryWithFailure;
using story::plainError;
using story::StoryFailureRoute;
using story::typedOrNoneThenReport;
using story::typedOrUnexpected;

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

// The user's answer to what the story asks before its change. `asking`
// makes the story's own checks and returns the question's task; a failure
// raised by either ends the story through `failure`, and the answer is then
// none. The failure is not rethrown.
template <typename Answer>
QCoro::Task<std::optional<Answer>> answerOrEnd(std::function<QCoro::Task<Answer>()> asking,
                                               const StoryFailureRoute& failure) {
    std::exception_ptr error;
    try {
        auto question = asking();
        Answer answer = co_await std::move(question);
        co_return std::optional<Answer>(std::move(answer));
    } catch (...) {
        error = std::current_exception();
    }
    endStoryWithFailure(error, failure);
    co_return std::nullopt;
}

// The folder the user picks as the target of a move; none when the user
// picked none or the story ended (no vault is current, or a failure while
// asking, ended through `failure`).
QCoro::Task<std::shared_ptr<const FolderForDisplay>> targetFolderOrEnd(AskTargetFolder askTargetFolder,
                                                                        const StoryFailureRoute& failure);

// The change run as a story (story::runStory, the log line already written):
// the loader shown and the indicator set to syncing, the current vault's
// engine picked and the change awaited. Success: the loader hidden, the
// indicator on success, then onSuccess (onSuccess first when
// successBeforeLoaderHidden). Failure: the loader hidden, the indicator on
// failure, then the route. Never raises.
QCoro::Task<> runSharedVaultStoryChange(StoryChange change, OnSuccess onSuccess, StoryFailureRoute failure,
                                        bool successBeforeLoaderHidden = false);

}  // namespace sharedvaultstory
