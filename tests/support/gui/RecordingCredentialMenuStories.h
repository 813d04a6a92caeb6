/*
 * Runs the menu stories of credentials, folders and shared vaults as short scripts: log the call,
 * put the questions to the screen, then report a result. The helpers confirm(), pick() and name()
 * each await one question, log the reply and tell the story whether to go on; answer() and
 * answerTyped() then turn outcome into a callback. Apart from the one-time key refusal, which is
 * checked first, outcome is read after the questions, so a test can still change it while one is
 * open.
 */
#pragma once

// Fake of the credential list menus' stories: records each call
// ("<story>:<id>" and, for a rename, "<story>:<id>=<name>"), asks the
// story's questions in the story's order (recording "confirmed:<bool>",
// "picked:<id>" or "picked:none", "name:<text>" or "name:none"; a declined
// or empty answer ends the story quietly), then answers with the outcome it
// is given. The deletion of a credential plays its partner answers; with
// forceDeletion the force question is asked (recording "force:<bool>").
//
// Levels are read from levels by identifier (owner by default); the
// recipients' count is a value the test sets.

#include "business_logic/business_state/exceptions/TessarynException.h"
#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/platform_and_web_services/local_filesystem/LocalFileExceptions.h"
#include "business_logic/stories/StoryRunner.h"
#include "gui/services/CredentialMenuStories.h"
#include "gui/services/StoryInterface.h"

#include <QHash>
#include <QStringList>

#include <memory>
#include <optional>

class RecordingCredentialMenuStories final : public CredentialMenuStories {
public:
    // Not every value has a meaning in every story. One that a story does not handle falls through
    // to its success callback: noWriteAccess given to storyShareCredential ends in onSuccess().
    enum class Outcome {
        success,
        error,           // onError() (or onUnexpectedError())
        typedError,      // onError(e) / onUserError(e) with typedError (a locked vault by default)
        noWriteAccess,   // onNoWriteAccess()
        cannotLeave,     // onCannotLeaveSharedVault()
        totpForbidden,   // the one-time key refusal, nothing asked
        deletionPending, // the partner's answers of a connector account
        deletionDenied,
        deletionCanceled,
        forceDeletion,   // the partner failed: the force question
        moveUnfinished,  // a move's onMoveUnfinished(e) with typedError
        notSaved,        // onError() while the story tells a write the machine refused (notSavedReason)
    };

    // Each query is logged, so a menu that asks twice about one element leaves two entries. Tests
    // comparing the whole of calls have to allow for them.
    AccessLevel accessLevel(const QString& elementId) override {
        calls.append(QStringLiteral("accessLevel:") + elementId);
        return levels.value(elementId, OwnerAccess);
    }
    bool canShareFolder(const FolderPtr& folder) override {
        // A null folder is accepted and logged with an empty id, as "canShareFolder:"; the answer
        // is canShare in either case.
        calls.append(QStringLiteral("canShareFolder:") + (folder ? folder->id() : QString()));
        return canShare;
    }
    // Unlike the two questions above, this one leaves no entry in calls.
    bool isProVault() override { return pro; }
    // Hands out the same object whatever the id, so one change made by the test reaches every menu
    // that watches a count.
    std::shared_ptr<RecipientCount> watchRecipientCount(const QString& elementId) override {
        calls.append(QStringLiteral("watchRecipientCount:") + elementId);
        return recipientCount;
    }

    QCoro::Task<> storyMoveCredential(CredentialElementStatePtr credential, AskTargetFolder pickTargetFolder,
                                      OnSuccess onNoWriteAccess, OnSuccess onSuccess, OnSuccess onError,
                                      OnTypedError onMoveUnfinished) override {
        // The id is read right away, so the credential must not be null.
        calls.append(QStringLiteral("storyMoveCredential:") + credential->id());
        QCoro::Task<bool> picking = pick(std::move(pickTargetFolder));
        if (!co_await std::move(picking)) co_return;
        // The refusal comes after the folder was picked, so "picked:<id>" precedes it in calls. If
        // no folder is picked, even this outcome stays silent.
        if (outcome == Outcome::noWriteAccess) onNoWriteAccess();
        else if (outcome == Outcome::moveUnfinished) onMoveUnfinished(*typedError);
        else answer(onSuccess, onError);
    }
    QCoro::Task<> storyShareCredential(CredentialElementStatePtr credential, AskConfirmation askConfirmation,
                                       AskMyName askMyName, OnSuccess onSuccess, OnSuccess onError) override {
        calls.append(QStringLiteral("storyShareCredential:") + credential->id());
        // Two questions in a row, the second asked only after a yes. For credential c1, a yes and
        // the name Ann, calls gains "storyShareCredential:c1", "confirmed:true" and "name:Ann"
        // before a callback runs; a no stops after "confirmed:false".
        QCoro::Task<bool> confirming = confirm(std::move(askConfirmation));
        if (!co_await std::move(confirming)) co_return;
        QCoro::Task<bool> naming = name(std::move(askMyName));
        if (!co_await std::move(naming)) co_return;
        answer(onSuccess, onError);
    }
    QCoro::Task<> storyDeleteCredential(CredentialElementStatePtr credential, DeletionCallbacks callbacks) override {
        calls.append(QStringLiteral("storyDeleteCredential:") + credential->id());
        // The one-time key refusal comes before any question, so no "confirmed:" entry follows the
        // call.
        if (outcome == Outcome::totpForbidden) {
            callbacks.onTotpForbidden();
            co_return;
        }
        // Only askConfirmation is moved out. The callbacks object is a by-value parameter kept in
        // the coroutine's frame, so its other members are still usable after the wait.
        QCoro::Task<bool> confirming = confirm(std::move(callbacks.askConfirmation));
        if (!co_await std::move(confirming)) co_return;
        // The partner's answers matter only once the user has confirmed. Each of these cases
        // leaves the coroutine; the remaining outcomes go to answer().
        switch (outcome) {
        case Outcome::deletionPending: callbacks.onDeletionPending(); co_return;
        case Outcome::deletionDenied: callbacks.onDeletionDenied(); co_return;
        case Outcome::deletionCanceled: callbacks.onDeletionCanceled(); co_return;
        // Neither onSuccess nor onError runs on this path. A yes to the force question for c1 adds
        // "force:true" and "deleted:c1" to calls, a no adds just "force:false", so the log is
        // where a test sees the result.
        case Outcome::forceDeletion: {
            QCoro::Task<bool> asking = callbacks.askForceDeletion();
            const bool force = co_await std::move(asking);
            calls.append(QStringLiteral("force:") + (force ? QStringLiteral("true") : QStringLiteral("false")));
            if (force) calls.append(QStringLiteral("deleted:") + credential->id());
            co_return;
        }
        default: answer(callbacks.onSuccess, callbacks.onError);
        }
    }

    // Asks nothing and leaves the folder object as it is: a rename of f1 to Work shows only as
    // "storyRenameFolder:f1=Work". The new name is logged without trimming or checks.
    QCoro::Task<> storyRenameFolder(FolderPtr folder, QString newName, OnSuccess onSuccess, OnSuccess onError) override {
        calls.append(QStringLiteral("storyRenameFolder:") + folder->id() + QLatin1Char('=') + newName);
        answer(onSuccess, onError);
        co_return;
    }
    QCoro::Task<> storyMoveFolder(FolderPtr folder, AskTargetFolder pickTargetFolder, OnSuccess onNoWriteAccess,
                                  OnSuccess onCannotLeaveSharedVault, OnSuccess onSuccess, OnSuccess onError,
                                  OnTypedError onMoveUnfinished) override {
        calls.append(QStringLiteral("storyMoveFolder:") + folder->id());
        QCoro::Task<bool> picking = pick(std::move(pickTargetFolder));
        if (!co_await std::move(picking)) co_return;
        // As with credentials, these refusals need a picked folder first. cannotLeave is handled
        // in this story alone, the one that receives onCannotLeaveSharedVault.
        if (outcome == Outcome::noWriteAccess) onNoWriteAccess();
        else if (outcome == Outcome::cannotLeave) onCannotLeaveSharedVault();
        else if (outcome == Outcome::moveUnfinished) onMoveUnfinished(*typedError);
        else answer(onSuccess, onError);
    }
    QCoro::Task<> storyShareFolder(FolderPtr folder, AskConfirmation askConfirmation, AskMyName askMyName,
                                   OnSuccess onSuccess, OnTypedError onUserError, OnSuccess onError) override {
        calls.append(QStringLiteral("storyShareFolder:") + folder->id());
        QCoro::Task<bool> confirming = confirm(std::move(askConfirmation));
        if (!co_await std::move(confirming)) co_return;
        QCoro::Task<bool> naming = name(std::move(askMyName));
        if (!co_await std::move(naming)) co_return;
        // Sharing a folder tells typed errors apart: typedError reaches onUserError with the
        // exception and error reaches onError, whereas storyShareCredential sends both to its
        // plain onError.
        answerTyped(onSuccess, onUserError, onError);
    }
    QCoro::Task<> storyDeleteFolder(FolderPtr folder, OnSuccess onTotpForbidden, AskConfirmation askConfirmation,
                                    OnSuccess onSuccess, OnSuccess onError) override {
        calls.append(QStringLiteral("storyDeleteFolder:") + folder->id());
        // Tested before the confirmation is requested, so a refused deletion calls
        // onTotpForbidden() and never shows the question.
        if (outcome == Outcome::totpForbidden) {
            onTotpForbidden();
            co_return;
        }
        QCoro::Task<bool> confirming = confirm(std::move(askConfirmation));
        if (!co_await std::move(confirming)) co_return;
        answer(onSuccess, onError);
    }

    QCoro::Task<> storyMoveSharedCredential(CredentialElementStatePtr credential, AskTargetFolder askTargetFolder,
                                            OnSuccess onSuccess, OnSuccess onError) override {
        calls.append(QStringLiteral("storyMoveSharedCredential:") + credential->id());
        QCoro::Task<bool> picking = pick(std::move(askTargetFolder));
        if (!co_await std::move(picking)) co_return;
        // This story has no callbacks for a missing write access or an unfinished move, so those
        // two outcomes count as success here.
        answer(onSuccess, onError);
    }
    QCoro::Task<> storyUnshareCredential(CredentialElementStatePtr credential, AskConfirmation askConfirmation,
                                         OnSuccess onSuccess, OnTypedError onError, OnSuccess onUnexpectedError) override {
        calls.append(QStringLiteral("storyUnshareCredential:") + credential->id());
        QCoro::Task<bool> confirming = confirm(std::move(askConfirmation));
        if (!co_await std::move(confirming)) co_return;
        // Reached only after a yes; a declined confirmation ends the story with no callback at
        // all.
        answerTyped(onSuccess, onError, onUnexpectedError);
    }
    // No question belongs to this story, so it logs a single entry and reports its result before
    // the call returns.
    QCoro::Task<> storyLeaveSharedCredential(CredentialElementStatePtr credential, OnSuccess onSuccess,
                                             OnSuccess onError) override {
        calls.append(QStringLiteral("storyLeaveSharedCredential:") + credential->id());
        answer(onSuccess, onError);
        co_return;
    }
    QCoro::Task<> storyDeleteSharedCredential(CredentialElementStatePtr credential, OnSuccess onTotpInside,
                                              AskConfirmation askConfirmation, OnSuccess onSuccess, OnTypedError onError,
                                              OnSuccess onUnexpectedError) override {
        calls.append(QStringLiteral("storyDeleteSharedCredential:") + credential->id());
        // Same order as in the other deletions: the refusal replaces both the question and the
        // result.
        if (outcome == Outcome::totpForbidden) {
            onTotpInside();
            co_return;
        }
        QCoro::Task<bool> confirming = confirm(std::move(askConfirmation));
        if (!co_await std::move(confirming)) co_return;
        answerTyped(onSuccess, onError, onUnexpectedError);
    }

    // Shared vaults are named by plain strings here, so no folder object has to exist for the
    // test.
    QCoro::Task<> storyRenameSharedVault(QString folderId, QString newName, OnSuccess onSuccess,
                                         OnSuccess onError) override {
        calls.append(QStringLiteral("storyRenameSharedVault:") + folderId + QLatin1Char('=') + newName);
        answer(onSuccess, onError);
        co_return;
    }
    QCoro::Task<> storyMoveSharedVault(QString folderId, QString folderName, AskTargetFolder askTargetFolder,
                                       OnSuccess onSuccess, OnSuccess onError) override {
        // Id and name are separated by a bar: vault v1 called Team gives
        // "storyMoveSharedVault:v1|Team". The rename above uses an equals sign for the new name
        // instead.
        calls.append(QStringLiteral("storyMoveSharedVault:") + folderId + QLatin1Char('|') + folderName);
        QCoro::Task<bool> picking = pick(std::move(askTargetFolder));
        if (!co_await std::move(picking)) co_return;
        answer(onSuccess, onError);
    }
    QCoro::Task<> storyLeaveSharedVault(QString folderId, QString folderName, OnSuccess onSuccess,
                                        OnSuccess onError) override {
        calls.append(QStringLiteral("storyLeaveSharedVault:") + folderId + QLatin1Char('|') + folderName);
        answer(onSuccess, onError);
        co_return;
    }
    // Combines the early one-time key refusal, the confirmation and a typed result, in that order.
    QCoro::Task<> storyDeleteSharedFolder(QString folderId, OnSuccess onTotpInside, AskConfirmation askConfirmation,
                                          OnSuccess onSuccess, OnTypedError onError,
                                          OnSuccess onUnexpectedError) override {
        calls.append(QStringLiteral("storyDeleteSharedFolder:") + folderId);
        if (outcome == Outcome::totpForbidden) {
            onTotpInside();
            co_return;
        }
        QCoro::Task<bool> confirming = confirm(std::move(askConfirmation));
        if (!co_await std::move(confirming)) co_return;
        answerTyped(onSuccess, onError, onUnexpectedError);
    }

    QStringList calls;
    // Stays in force for all later stories until the test changes it; a call does not reset it.
    Outcome outcome = Outcome::success;
    // Dereferenced by the typedError and moveUnfinished paths, so it must not be null when either
    // is chosen. Holding a shared pointer lets a test put in any subclass without slicing it.
    std::shared_ptr<TessarynException> typedError = std::make_shared<VaultLockedException>();
    // Elements missing from this map count as owned, so a test lists only those whose level should
    // differ.
    QHash<QString, AccessLevel> levels;
    bool canShare = true;
    bool pro = false;
    // Starts with no count, so a menu opened before the test sets one sees an empty value.
    std::shared_ptr<RecipientCount> recipientCount =
        std::make_shared<RecipientCount>(std::nullopt, QStringLiteral("recipientCount"));
    // The system's reason of the write refused by Outcome::notSaved.
    QString notSavedReason = QStringLiteral("No space left on device");
    // The name the display-name question is given.
    QString vaultName = QStringLiteral("My vault");

private:
    // The question is taken by value, here and in the two helpers below, so that the callable and
    // whatever it captured stay alive in this frame while the answer is pending.
    QCoro::Task<bool> confirm(AskConfirmation ask) {
        QCoro::Task<bool> asking = ask();
        const bool confirmed = co_await std::move(asking);
        calls.append(QStringLiteral("confirmed:") + (confirmed ? QStringLiteral("true") : QStringLiteral("false")));
        co_return confirmed;
    }
    // Only whether a folder was picked goes back to the story; its id survives in calls, and
    // nothing is moved.
    QCoro::Task<bool> pick(AskTargetFolder ask) {
        QCoro::Task<std::shared_ptr<const FolderForDisplay>> asking = ask();
        const std::shared_ptr<const FolderForDisplay> folder = co_await std::move(asking);
        calls.append(QStringLiteral("picked:") + (folder ? folder->id() : QStringLiteral("none")));
        co_return folder != nullptr;
    }
    // The question is given vaultName as its argument. A reply of blanks alone is logged as typed
    // but still counts as no name, so the story ends quietly, just as it does for "name:none".
    QCoro::Task<bool> name(AskMyName ask) {
        QCoro::Task<std::optional<QString>> asking = ask(vaultName);
        const std::optional<QString> given = co_await std::move(asking);
        calls.append(QStringLiteral("name:") + given.value_or(QStringLiteral("none")));
        co_return given && !given->trimmed().isEmpty();
    }
    // Used by stories whose error callback takes no argument, hence error and typedError are the
    // same here. The other values without a branch, the partner's answers among them, end in
    // onSuccess().
    void answer(const OnSuccess& onSuccess, const OnSuccess& onError) const {
        // Wraps notSavedReason in a StorageWriteException and passes it to the story runner, with
        // onError adapted by plainError, instead of calling onError directly.
        if (outcome == Outcome::notSaved) {
            // As a story hands its failure on: the callback runs while the failure is told.
            story::endStoryWithFailure(
                std::make_exception_ptr(StorageWriteException(QStringLiteral("v6-vault1.DATA.txt"), notSavedReason)),
                story::plainError(QStringLiteral("RecordingCredentialMenuStories"), onError));
        } else if (outcome == Outcome::error || outcome == Outcome::typedError) onError();
        else onSuccess();
    }
    // Splits what answer() merges: typedError passes the exception to onError, error calls
    // onUnexpected, and the rest succeeds. The exception is passed by reference and stays owned by
    // the fake.
    void answerTyped(const OnSuccess& onSuccess, const OnTypedError& onError, const OnSuccess& onUnexpected) const {
        if (outcome == Outcome::typedError) onError(*typedError);
        else if (outcome == Outcome::error) onUnexpected();
        else onSuccess();
    }
};

class ScopedCredentialMenuStories {
public:
    std::shared_ptr<RecordingCredentialMenuStories> stories = std::make_shared<RecordingCredentialMenuStories>();

private:
    // Takes stories in its initializer, so the order of these two members matters; on destruction
    // the registration goes first.
    ScopedStoryInterface<CredentialMenuStories> m_registration{stories};
};
