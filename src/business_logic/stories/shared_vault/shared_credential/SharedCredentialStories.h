#pragma once

// What the screens ask of a shared item (an internet account, secure code or
// connector account alone in its shared vault) or, for the unsharing, of a
// shared folder: move it, leave it, delete it for every member, bring it back
// into the vault. The credential is an element of the current vault's state,
// its id inside its shared vault ("sv12/3", "3_2/1_3_5"), its parentID the
// folder where that shared vault sits.
//
// The stories run as those of SharedFolderStories do (own steps that may end
// quietly, log line, loader and indicator, the current vault's engine, report
// and callbacks) and never raise to their screen.

#include "business_logic/business_to_ui_model/CredentialElementState.h"
#include "business_logic/stories/shared_vault/shared_folder/SharedVaultStoryFrame.h"

#include <QCoroTask>

class SharedCredentialStories {
public:
    using OnSuccess = sharedvaultstory::OnSuccess;
    using OnTypedError = sharedvaultstory::OnTypedError;
    using AskConfirmation = sharedvaultstory::AskConfirmation;
    using AskTargetFolder = sharedvaultstory::AskTargetFolder;

    // Places the item's shared vault in the folder chosen (none: the story
    // ends). Every error: onError() after the report.
    static QCoro::Task<> storyMoveSharedCredential(CredentialElementStatePtr credential, AskTargetFolder askTargetFolder,
                                                   OnSuccess onSuccess, OnSuccess onError);
    // The user leaves the item's shared vault. Logged first; every error:
    // onError() after the report.
    static QCoro::Task<> storyLeaveSharedCredential(CredentialElementStatePtr credential, OnSuccess onSuccess,
                                                    OnSuccess onError);
    // Deletes the item's shared vault for every member. An internet account
    // holding a one-time-password key calls onTotpInside() instead; otherwise
    // the confirmation decides. Errors: onError(e) for the system's own, else
    // onUnexpectedError(); the report first.
    static QCoro::Task<> storyDeleteSharedCredential(CredentialElementStatePtr credential, OnSuccess onTotpInside,
                                                     AskConfirmation askConfirmation, OnSuccess onSuccess,
                                                     OnTypedError onError, OnSuccess onUnexpectedError);
    // Brings the item (or the shared folder's content, in a new folder of the
    // same name) back into the vault at its parentID, then deletes the shared
    // vault for every member. Refused before the confirmation, reported and
    // given to onError(e): a credential of no kind that can be unshared
    // (UnexpectedCredentialKindException) and, in a Pro vault, a user who does
    // not own the shared vault (NotSharedVaultOwnerException: the Pro server
    // would refuse the deletion only after the copy was uploaded). Errors:
    // onError(e) for the system's own, else onUnexpectedError(); the report first.
    static QCoro::Task<> storyUnshareCredential(CredentialElementStatePtr credential, AskConfirmation askConfirmation,
                                                OnSuccess onSuccess, OnTypedError onError, OnSuccess onUnexpectedError);
};
