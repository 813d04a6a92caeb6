/*
 * Puts folder creation and the two navigator-based sheets behind the CredentialListStories
 * interface. The three creation methods move their arguments into a story, keep its task in a
 * local and await it, so the caller's task ends no earlier than the story's. The two sheet methods
 * first look up the current Navigator and give up quietly when there is none.
 */
#include "gui/services/CredentialListStories.h"

#include "business_logic/stories/items/FolderStories.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "gui/app/Navigator.h"
#include "gui/services/StoryInterface.h"
#include "gui/widgets/credential/CredentialFilterBottomSheet.h"
#include "gui/widgets/credential/PersoSharedVaultCreationForm.h"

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
        // No folder name is passed here, unlike the Pro variant: askForm goes to the story in its
        // place.
        QCoro::Task<> story = SharedFolderStories::storyCreatePersoSharedVaultFolder(
            std::move(askForm), std::move(onSuccess), std::move(onError), std::move(onUnexpectedError));
        co_await std::move(story);
    }

    void showCredentialFilterBottomSheet() override {
        Navigator* navigator = Navigator::current();
        if (!navigator) return;
        // The leading :: selects the free function; without it the name would find this member,
        // which takes no argument. The method returns void, so the task goes to fireAndForget and
        // the caller cannot tell when the sheet closes.
        fireAndForget(::showCredentialFilterBottomSheet(*navigator), QStringLiteral("showCredentialFilterBottomSheet"));
    }

    QCoro::Task<std::optional<PersoSharedFolderForm>> showPersoSharedVaultCreationForm(QString vaultName) override {
        Navigator* navigator = Navigator::current();
        // Without a navigator the caller gets nullopt and no form is built.
        if (!navigator) co_return std::nullopt;
        QCoro::Task<std::optional<PersoSharedFolderForm>> form =
            ::showPersoSharedVaultCreationForm(*navigator, std::move(vaultName));
        co_return co_await std::move(form);
    }
};

}  // namespace

std::shared_ptr<CredentialListStories> CredentialListStories::makeProduction() {
    return std::make_shared<CredentialListStoriesForwarder>();
}
