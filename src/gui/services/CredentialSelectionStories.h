#pragma once

// What the selection bar and the folder picker ask (StoryInterface.h), with
// the story's arguments and callbacks in the story's order:
//
// - storyMoveSelected / storyDeleteSelected (SelectionStories): move or
//   delete every selected element;
// - unusableFoldersForPicker: the folders none of the elements may go to
//   (FolderPickerHooks), read for the current folder rows;
// - accessLevel: the user's level on an element (useAccessLevel).

#include "business_logic/external_models/access_level/AccessLevel.h"
#include "business_logic/stories/items/SelectionStories.h"

#include <QCoroTask>
#include <QSet>
#include <QString>

#include <memory>
#include <vector>

class CredentialSelectionStories {
public:
    using OnSuccess = SelectionStories::OnSuccess;
    using AskConfirmation = SelectionStories::AskConfirmation;
    using OnPartialFailure = SelectionStories::OnPartialFailure;
    using PickTargetFolder = SelectionStories::PickTargetFolder;
    using OnTypedError = story::OnTypedError;

    virtual ~CredentialSelectionStories() = default;

    virtual QCoro::Task<> storyMoveSelected(PickTargetFolder pickTargetFolder, OnSuccess onSuccess, OnSuccess onError,
                                            OnTypedError onMoveUnfinished) = 0;
    virtual QCoro::Task<> storyDeleteSelected(AskConfirmation askConfirmation, OnSuccess onTotpForbidden,
                                              OnSuccess onNotAllowed, OnPartialFailure onPartialFailure,
                                              OnSuccess onError) = 0;
    virtual QSet<QString> unusableFoldersForPicker(const std::vector<CredentialElementStatePtr>& elements) = 0;
    virtual AccessLevel accessLevel(const QString& elementId) = 0;

    // The forwarder to the stories.
    static std::shared_ptr<CredentialSelectionStories> makeProduction();
};
