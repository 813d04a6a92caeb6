#pragma once

// What the screens ask of a shared folder (the root of a shared vault, whose
// id is the shared vault's key followed by "/0_0": "sv12/0_0" in a Pro vault,
// "3_2/0_0" in a personal one): create one, rename, move, leave and delete it.
//
// Each story acts on the current vault through its engine, Pro or personal by
// the vault's kind, and never raises to its screen. A story first runs its own
// steps (form, target folder, confirmation), any of which may end it quietly,
// without log line, loader or callback; then it writes its log line, shows the
// loader, sets the synchronisation indicator to syncing and awaits the engine.
// On success the loader is hidden, the indicator set to success and onSuccess
// called; on failure the loader is hidden, the indicator set to failure, the
// failure reported under the story's name and its error callback called, in
// the order each story gives. A locked vault fails with VaultLockedException;
// a folder id that names no shared vault of the vault fails before anything
// is sent (UnknownProSharedVaultError, UnknownSharedVaultException).
// Callbacks run on the UI thread.

#include "business_logic/stories/shared_vault/shared_folder/SharedVaultStoryFrame.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class SharedFolderStories {
public:
    using OnSuccess = sharedvaultstory::OnSuccess;
    using OnTypedError = sharedvaultstory::OnTypedError;
    using AskConfirmation = sharedvaultstory::AskConfirmation;
    using AskTargetFolder = sharedvaultstory::AskTargetFolder;

    // The form of a new personal shared folder.
    struct PersoSharedFolderForm {
        QString folderName;
        // The user's name as the other members will see it.
        QString myName;
    };
    // Given the current vault's name; completes with the form, or none.
    using AskForm = std::function<QCoro::Task<std::optional<PersoSharedFolderForm>>(QString vaultName)>;

    // A new shared folder from the form. A Pro vault makes a shared vault of
    // that name (myName unused); a personal vault a shared vault in which the
    // user is shown as myName, synchronised. onSuccess comes before the
    // loader is hidden. Errors: onError(e) for the system's own, else
    // onUnexpectedError(); the report first. No current vault: a failure.
    static QCoro::Task<> storyCreatePersoSharedVaultFolder(AskForm askForm, OnSuccess onSuccess, OnTypedError onError,
                                                           OnSuccess onUnexpectedError);
    // The same with the name given; logged first. In a personal vault the
    // user is shown to the other members under the vault's name.
    static QCoro::Task<> storyCreateProSharedVaultFolder(QString folderName, OnSuccess onSuccess, OnTypedError onError,
                                                         OnSuccess onUnexpectedError);
    // Renames the shared vault (a personal one only by its owners). Logged
    // first; every error: onError() after the report.
    static QCoro::Task<> storyRenameSharedVault(QString folderId, QString newName, OnSuccess onSuccess,
                                                OnSuccess onError);
    // Places the shared vault in the folder chosen (none: the story ends).
    // Every error: onError() after the report.
    static QCoro::Task<> storyMoveSharedVault(QString folderId, QString folderName, AskTargetFolder askTargetFolder,
                                              OnSuccess onSuccess, OnSuccess onError);
    // The user leaves the shared vault. Logged first; every error: onError()
    // after the report.
    static QCoro::Task<> storyLeaveSharedVault(QString folderId, QString folderName, OnSuccess onSuccess,
                                               OnSuccess onError);
    // Deletes the shared vault for every member. The folder must be in the
    // current vault's tree; when an internet account below it holds a
    // one-time-password key, onTotpInside() ends the story; otherwise the
    // confirmation decides. Errors: onError(e) for the system's own, else
    // onUnexpectedError(); the report first.
    static QCoro::Task<> storyDeleteSharedFolder(QString folderId, OnSuccess onTotpInside,
                                                 AskConfirmation askConfirmation, OnSuccess onSuccess,
                                                 OnTypedError onError, OnSuccess onUnexpectedError);
};
