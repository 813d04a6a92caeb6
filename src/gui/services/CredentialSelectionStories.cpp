/*
 * Runs the stories that act on the whole selection, and answers the folder picker's questions
 * about folders and access levels. The two story methods take callbacks but no elements, since the
 * stories find the selection themselves; unusableFoldersForPicker is instead given its elements by
 * the caller.
 */
#include "gui/services/CredentialSelectionStories.h"

#include "business_logic/stories/items/FolderPickerHooks.h"
#include "business_logic/stories/shared_vault/shared_folder/UseAccessLevel.h"

namespace {

class CredentialSelectionStoriesForwarder final : public CredentialSelectionStories {
public:
    QCoro::Task<> storyMoveSelected(PickTargetFolder pickTargetFolder, OnSuccess onSuccess, OnSuccess onError,
                                    OnTypedError onMoveUnfinished) override {
        // Started in a statement of its own: no argument temporary lives across the suspension.
        QCoro::Task<> story = SelectionStories::storyMoveSelected(std::move(pickTargetFolder), std::move(onSuccess),
                                                                  std::move(onError), std::move(onMoveUnfinished));
        co_await std::move(story);
    }

    // No callback for success, unlike storyMoveSelected. Three of the callbacks share the type
    // OnSuccess, so a wrong order would still compile.
    QCoro::Task<> storyDeleteSelected(AskConfirmation askConfirmation, OnSuccess onTotpForbidden, OnSuccess onNotAllowed,
                                      OnPartialFailure onPartialFailure, OnSuccess onError) override {
        QCoro::Task<> story = SelectionStories::storyDeleteSelected(
            std::move(askConfirmation), std::move(onTotpForbidden), std::move(onNotAllowed), std::move(onPartialFailure),
            std::move(onError));
        co_await std::move(story);
    }

    QSet<QString> unusableFoldersForPicker(const std::vector<CredentialElementStatePtr>& elements) override {
        // The hook lives just for this call, so the set is a snapshot: ask again after the folders
        // or the elements change.
        const UseUnusableFoldersForPicker hook(elements);
        return hook.value();
    }

    AccessLevel accessLevel(const QString& elementId) override { return useAccessLevel(elementId); }
};

}  // namespace

std::shared_ptr<CredentialSelectionStories> CredentialSelectionStories::makeProduction() {
    return std::make_shared<CredentialSelectionStoriesForwarder>();
}
