#pragma once

// What the ⋮ menus of the credential list's rows read and ask
// (StoryInterface.h), with the story's arguments and callbacks in the story's
// order:
//
// - accessLevel: the user's level on an element (useAccessLevel), read when a
//   menu opens; canShareFolder: whether a folder may be shared
//   (canShareFolder over filteredCredentials); isProVault: whether the
//   current vault is a Pro vault (no current vault: personal);
//   watchRecipientCount: the recipients of an element's shared vault, followed
//   while the returned value lives (UseSharedVaultRecipientCount);
// - storyMoveCredential / storyShareCredential / storyDeleteCredential
//   (CredentialStories);
// - storyRenameFolder / storyMoveFolder / storyShareFolder /
//   storyDeleteFolder (FolderStories);
// - storyMoveSharedCredential / storyUnshareCredential /
//   storyLeaveSharedCredential / storyDeleteSharedCredential
//   (SharedCredentialStories);
// - storyRenameSharedVault / storyMoveSharedVault / storyLeaveSharedVault /
//   storyDeleteSharedFolder (SharedFolderStories).

#include "business_logic/business_to_ui_model/CredentialElementState.h"
#include "business_logic/business_to_ui_model/FolderForDisplay.h"
#include "business_logic/external_models/access_level/AccessLevel.h"
#include "business_logic/services/foundation/ObservableValue.h"
#include "business_logic/stories/items/CredentialStories.h"
#include "business_logic/stories/StoryRunner.h"

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

class CredentialMenuStories {
public:
    using FolderPtr = std::shared_ptr<const FolderForDisplay>;
    using OnSuccess = story::OnSuccess;
    using OnTypedError = story::OnTypedError;
    using AskConfirmation = story::AskConfirmation;
    using AskTargetFolder = story::AskTargetFolder;
    using AskMyName = story::AskMyName;
    using DeletionCallbacks = CredentialStories::DeletionCallbacks;
    using RecipientCount = ObservableValue<std::optional<int64_t>>;

    virtual ~CredentialMenuStories() = default;

    virtual AccessLevel accessLevel(const QString& elementId) = 0;
    virtual bool canShareFolder(const FolderPtr& folder) = 0;
    virtual bool isProVault() = 0;
    // The count now, then each change while the value is held.
    virtual std::shared_ptr<RecipientCount> watchRecipientCount(const QString& elementId) = 0;

    virtual QCoro::Task<> storyMoveCredential(CredentialElementStatePtr credential, AskTargetFolder pickTargetFolder,
                                              OnSuccess onNoWriteAccess, OnSuccess onSuccess, OnSuccess onError,
                                              OnTypedError onMoveUnfinished) = 0;
    virtual QCoro::Task<> storyShareCredential(CredentialElementStatePtr credential, AskConfirmation askConfirmation,
                                               AskMyName askMyName, OnSuccess onSuccess, OnSuccess onError) = 0;
    virtual QCoro::Task<> storyDeleteCredential(CredentialElementStatePtr credential, DeletionCallbacks callbacks) = 0;

    virtual QCoro::Task<> storyRenameFolder(FolderPtr folder, QString newName, OnSuccess onSuccess,
                                            OnSuccess onError) = 0;
    virtual QCoro::Task<> storyMoveFolder(FolderPtr folder, AskTargetFolder pickTargetFolder, OnSuccess onNoWriteAccess,
                                          OnSuccess onCannotLeaveSharedVault, OnSuccess onSuccess,
                                          OnSuccess onError, OnTypedError onMoveUnfinished) = 0;
    virtual QCoro::Task<> storyShareFolder(FolderPtr folder, AskConfirmation askConfirmation, AskMyName askMyName,
                                           OnSuccess onSuccess, OnTypedError onUserError, OnSuccess onError) = 0;
    virtual QCoro::Task<> storyDeleteFolder(FolderPtr folder, OnSuccess onTotpForbidden, AskConfirmation askConfirmation,
                                            OnSuccess onSuccess, OnSuccess onError) = 0;

    virtual QCoro::Task<> storyMoveSharedCredential(CredentialElementStatePtr credential,
                                                    AskTargetFolder askTargetFolder, OnSuccess onSuccess,
                                                    OnSuccess onError) = 0;
    virtual QCoro::Task<> storyUnshareCredential(CredentialElementStatePtr credential, AskConfirmation askConfirmation,
                                                 OnSuccess onSuccess, OnTypedError onError,
                                                 OnSuccess onUnexpectedError) = 0;
    virtual QCoro::Task<> storyLeaveSharedCredential(CredentialElementStatePtr credential, OnSuccess onSuccess,
                                                     OnSuccess onError) = 0;
    virtual QCoro::Task<> storyDeleteSharedCredential(CredentialElementStatePtr credential, OnSuccess onTotpInside,
                                                      AskConfirmation askConfirmation, OnSuccess onSuccess,
                                                      OnTypedError onError, OnSuccess onUnexpectedError) = 0;

    virtual QCoro::Task<> storyRenameSharedVault(QString folderId, QString newName, OnSuccess onSuccess,
                                                 OnSuccess onError) = 0;
    virtual QCoro::Task<> storyMoveSharedVault(QString folderId, QString folderName, AskTargetFolder askTargetFolder,
                                               OnSuccess onSuccess, OnSuccess onError) = 0;
    virtual QCoro::Task<> storyLeaveSharedVault(QString folderId, QString folderName, OnSuccess onSuccess,
                                                OnSuccess onError) = 0;
    virtual QCoro::Task<> storyDeleteSharedFolder(QString folderId, OnSuccess onTotpInside,
                                                  AskConfirmation askConfirmation, OnSuccess onSuccess,
                                                  OnTypedError onError, OnSuccess onUnexpectedError) = 0;

    // The forwarder to the stories.
    static std::shared_ptr<CredentialMenuStories> makeProduction();
};
