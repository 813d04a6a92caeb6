#pragma once

// The stories and sheets the credentials tab calls (StoryInterface.h), with
// the story's arguments and callbacks in the story's order:
//
// - storyCreateFolder (FolderStories): a folder of that name under parentID;
// - storyCreateProSharedVaultFolder / storyCreatePersoSharedVaultFolder
//   (SharedFolderStories): a new shared folder, named or asked by the form;
// - showCredentialFilterBottomSheet and showPersoSharedVaultCreationForm: the
//   filter sheet and the personal shared-folder form, built with the filters
//   and folder pickers.

#include "business_logic/stories/shared_vault/shared_folder/SharedFolderStories.h"

#include <QCoroTask>

#include <functional>
#include <memory>

class CredentialListStories {
public:
    using Callback = std::function<void()>;
    using OnTypedError = std::function<void(const TessarynException& error)>;
    using PersoSharedFolderForm = SharedFolderStories::PersoSharedFolderForm;

    virtual ~CredentialListStories() = default;

    virtual QCoro::Task<> storyCreateFolder(QString folderName, QString parentID, Callback onSuccess,
                                            Callback onError) = 0;
    virtual QCoro::Task<> storyCreateProSharedVaultFolder(QString folderName, Callback onSuccess,
                                                          OnTypedError onError, Callback onUnexpectedError) = 0;
    virtual QCoro::Task<> storyCreatePersoSharedVaultFolder(SharedFolderStories::AskForm askForm, Callback onSuccess,
                                                            OnTypedError onError, Callback onUnexpectedError) = 0;
    virtual void showCredentialFilterBottomSheet() = 0;
    virtual QCoro::Task<std::optional<PersoSharedFolderForm>> showPersoSharedVaultCreationForm(QString vaultName) = 0;

    // The forwarder to the stories.
    static std::shared_ptr<CredentialListStories> makeProduction();
};
