#include "gui/services/CredentialListStories.h"

#include "business_logic/stories/items/FolderStories.h"
#include "gui/services/StoryInterface.h"

namespace {

class CredentialListStoriesForwarder final : public CredentialListStories {
public:
    QCoro::Task<> storyCreateFolder(QString folderName, QString parentID, Callback onSuccess, Callback onError) override {
        // Started in a statement of its own: no argument temporary lives across the suspension.
        QCoro::Task<> story = FolderStories::storyCreateFolder(std::move(folderName), std::move(parentID),
                                                               std::move(onSuccess), std::move(onError));
        co_await std::move(story);
    }

    QCoro::Task<> storyCreateProSharedVaultFolder(QString folderName, Callback onSuccess, OnTypedError onError,
                                                  Callback onUnexpectedError) override {
        QCoro::Task<> story = SharedFolderStories::storyCreateProSharedVaultFolder(
            std::move(folderName), std::move(onSuccess), std::move(onError), std::move(onUnexpectedError));
        co_await std::move(story);
    }

    QCoro::Task<> storyCreatePersoSharedVaultFolder(SharedFolderStories::AskForm askForm, Callback onSuccess,
                                                    OnTypedError onError, Callback onUnexpectedError) override {
        QCoro::Task<> story = SharedFolderStories::storyCreatePersoSharedVaultFolder(
            std::move(askForm), std::move(onSuccess), std::move(onError), std::move(onUnexpectedError));
        co_await std::move(story);
    }

    void showCredentialFilterBottomSheet() override { notImplementedStory("showCredentialFilterBottomSheet"); }

    QCoro::Task<std::optional<PersoSharedFolderForm>> showPersoSharedVaultCreationForm(QString) override {
        notImplementedStory("showPersoSharedVaultCreationForm");
        co_return std::nullopt;
    }
};

}  // namespace

std::shared_ptr<CredentialListStories> CredentialListStories::makeProduction() {
    return std::make_shared<CredentialListStoriesForwarder>();
}
