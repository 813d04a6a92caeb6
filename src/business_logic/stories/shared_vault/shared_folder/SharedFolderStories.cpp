/*
 * Turns each request of a screen on a shared folder into a StoryChange, a function given the
 * current vault's engine, and hands it to runSharedVaultStoryChange, which picks the engine,
 * awaits the change and routes the outcome. Creation from a form, move and deletion first ask the
 * user through answerOrEnd or targetFolderOrEnd. Their failure route is built ahead of the
 * question because both phases need it: lent by reference while asking, then moved into the run.
 * No state is kept between stories.
 */
#include "business_logic/stories/shared_vault/shared_folder/SharedFolderStories.h"

#include "business_logic/business_state/search/FolderTreeValues.h"
#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/business_to_ui_model/FolderForDisplay.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/StateError.h"
#include "business_logic/stories/perso_vault/PersoItemEvents.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"
#include "business_logic/stories/pro_vault/ProVaultEngine.h"

#include <exception>
#include <utility>

using namespace sharedvaultstory;

namespace {

// Awaits a creation task and discards its result, so that engine calls completing with a value fit
// StoryChange, which returns a plain QCoro::Task<>. The task is taken by value and so lives in
// this coroutine's frame until it completes. What it raises passes through to the story.
template <class T>
QCoro::Task<> sharedFolderDropValue(QCoro::Task<T> task) {
    co_await std::move(task);
}

// The creation of a shared folder in either kind of vault.
StoryChange sharedFolderCreation(QString folderName, QString myName) {
    // The names are captured by value because the change runs later, once the engine is picked.
    // "Family" and "Ann" give createSharedFolder("Family") in a Pro vault and
    // createSharedVault("Family", "Ann") in a personal one.
    return [folderName = std::move(folderName), myName = std::move(myName)](const StoryEngines& engines) {
        if (engines.pro) return sharedFolderDropValue(engines.pro->createSharedFolder(folderName));
        return sharedFolderDropValue(engines.perso->createSharedVault(folderName, myName));
    };
}

}  // namespace

QCoro::Task<> SharedFolderStories::storyCreatePersoSharedVaultFolder(AskForm askForm, OnSuccess onSuccess,
                                                                     OnTypedError onError,
                                                                     OnSuccess onUnexpectedError) {
    StoryFailureRoute failure = typedOrUnexpected(QStringLiteral("storyCreatePersoSharedVaultFolder"),
                                                  std::move(onError), std::move(onUnexpectedError));
    auto answering = answerOrEnd<std::optional<PersoSharedFolderForm>>(
        [&] {
            // Thrown inside the question, so answerOrEnd catches it and ends the story through
            // `failure` before the form is shown.
            if (!currentVault().value()) throw StateError("no vault is current");
            return askForm(currentVaultNameState().value());
        },
        failure);
    // There are two levels of optional: the outer is empty when asking failed, which has been
    // reported by then, the inner when the user gave no form. Folding them into one lets a single
    // test end the story without a second report.
    const std::optional<PersoSharedFolderForm> form = (co_await std::move(answering)).value_or(std::nullopt);
    if (!form) co_return;
    addLog(QStringLiteral("storyCreatePersoSharedVaultFolder: vaultName=") + form->folderName);
    // The closing `true` calls onSuccess while the loader is still shown. Both creations pass it;
    // rename, move, leave and delete keep the default, which hides the loader first.
    auto running = runSharedVaultStoryChange(sharedFolderCreation(form->folderName, form->myName),
                                             std::move(onSuccess), std::move(failure), true);
    co_await std::move(running);
}

QCoro::Task<> SharedFolderStories::storyCreateProSharedVaultFolder(QString folderName, OnSuccess onSuccess,
                                                                   OnTypedError onError, OnSuccess onUnexpectedError) {
    addLog(QStringLiteral("storyCreateProSharedVaultFolder: folderName=") + folderName);
    // The vault's name is read here, before the run picks the engine. In a personal vault named
    // "Home" it becomes myName; the Pro branch of sharedFolderCreation ignores it.
    auto running = runSharedVaultStoryChange(
        sharedFolderCreation(folderName, currentVaultNameState().value()), std::move(onSuccess),
        typedOrUnexpected(QStringLiteral("storyCreateProSharedVaultFolder"), std::move(onError),
                          std::move(onUnexpectedError)),
        true);
    co_await std::move(running);
}

QCoro::Task<> SharedFolderStories::storyRenameSharedVault(QString folderId, QString newName, OnSuccess onSuccess,
                                                          OnSuccess onError) {
    addLog(QStringLiteral("storyRenameSharedVault: folderId=") + folderId + QStringLiteral(", newName=") + newName);
    // The require calls throw before editFolderName is reached, so an id without "/", such as that
    // of an ordinary folder, is refused here. The throw happens while runSharedVaultStoryChange
    // calls this function, and so becomes the story's failure.
    StoryChange renaming = [folderId, newName](const StoryEngines& engines) {
        if (engines.pro) {
            requireProSharedVaultOf(*engines.pro, folderId);
            return engines.pro->editFolderName(folderId, newName);
        }
        requirePersoSharedVaultOf(*engines.perso, folderId);
        return engines.perso->editFolderName(folderId, newName);
    };
    auto running = runSharedVaultStoryChange(std::move(renaming), std::move(onSuccess),
                                             plainError(QStringLiteral("storyRenameSharedVault"), std::move(onError)));
    co_await std::move(running);
}

QCoro::Task<> SharedFolderStories::storyMoveSharedVault(QString folderId, QString folderName,
                                                        AskTargetFolder askTargetFolder, OnSuccess onSuccess,
                                                        OnSuccess onError) {
    StoryFailureRoute failure = plainError(QStringLiteral("storyMoveSharedVault"), std::move(onError));
    auto asking = targetFolderOrEnd(std::move(askTargetFolder), failure);
    const std::shared_ptr<const FolderForDisplay> target = co_await std::move(asking);
    // Null stands for no choice or for a failure while asking. In the second case the route has
    // run already, so nothing is left to report.
    if (!target) co_return;
    addLog(QStringLiteral("storyMoveSharedVault: folderName=") + folderName + QStringLiteral(", folderId=") + folderId +
           QStringLiteral(", targetFolderName=") + target->name() + QStringLiteral(", targetFolderId=") + target->id());
    auto running = runSharedVaultStoryChange(placeSharedVaultOf(folderId, target->id()), std::move(onSuccess),
                                             std::move(failure));
    co_await std::move(running);
}

QCoro::Task<> SharedFolderStories::storyLeaveSharedVault(QString folderId, QString folderName, OnSuccess onSuccess,
                                                         OnSuccess onError) {
    addLog(QStringLiteral("storyLeaveSharedVault: folderName=") + folderName + QStringLiteral(", folderId=") + folderId);
    // With no question to ask, the story goes straight to its change. The folder is found by
    // folderId alone; folderName serves the log line.
    auto running = runSharedVaultStoryChange(leaveSharedVaultOf(folderId), std::move(onSuccess),
                                             plainError(QStringLiteral("storyLeaveSharedVault"), std::move(onError)));
    co_await std::move(running);
}

QCoro::Task<> SharedFolderStories::storyDeleteSharedFolder(QString folderId, OnSuccess onTotpInside,
                                                           AskConfirmation askConfirmation, OnSuccess onSuccess,
                                                           OnTypedError onError, OnSuccess onUnexpectedError) {
    StoryFailureRoute failure = typedOrUnexpected(QStringLiteral("storyDeleteSharedFolder"), std::move(onError),
                                                  std::move(onUnexpectedError));
    // These two carry results out of the question, whose own answer is just a bool. If the lookup
    // throws, totpInside stays false and only the failure route is called.
    QString folderName;
    bool totpInside = false;
    auto answering = answerOrEnd<bool>(
        [&]() -> QCoro::Task<bool> {
            // The tree is read before any wait: the folder is then only named.
            const FolderTreePtr tree = rootFolderTreeState().value();
            // A missing tree and an id absent from it both give null, hence the same
            // UnknownElementException, raised before the user is asked.
            const FolderTree* folder = tree ? tree->getFolder(folderId) : nullptr;
            if (!folder) throw UnknownElementException();
            folderName = folder->name();
            totpInside = folder->hasAtLeastOneTotp();
            // Tested before the confirmation, so that the user is not asked to approve a deletion
            // that will not take place.
            if (totpInside) co_return false;
            auto asking = askConfirmation();
            co_return co_await std::move(asking);
        },
        failure);
    const bool confirmed = (co_await std::move(answering)).value_or(false);
    // Must come before the test of `confirmed`: the question answers false in this case too, and
    // the story would otherwise end as if the user had declined, without calling onTotpInside.
    if (totpInside) {
        if (onTotpInside) onTotpInside();
        co_return;
    }
    if (!confirmed) co_return;
    addLog(QStringLiteral("storyDeleteSharedFolder: folderName=") + folderName + QStringLiteral(", folderId=") +
           folderId);
    // The confirmation may have taken a while. The change looks folderId up again in the engine
    // current at that moment, so a shared vault gone in the meantime makes the story fail.
    auto running = runSharedVaultStoryChange(deleteSharedVaultOf(folderId), std::move(onSuccess), std::move(failure));
    co_await std::move(running);
}
