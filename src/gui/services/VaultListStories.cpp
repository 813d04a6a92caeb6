#include "gui/services/VaultListStories.h"

#include "business_logic/stories/browser_extension/browser_extension_config/BrowserExtensionConfigStories.h"
#include "business_logic/stories/vault_removal/VaultRemovalStories.h"
#include "gui/services/StoryInterface.h"

namespace {

class VaultListStoriesForwarder final : public VaultListStories {
public:
    QCoro::Task<> storyDeleteLockedVault(VaultPublicDescription description, Confirm confirmPersoDeletion,
                                         Confirm confirmProDeletion, Callback onDeleted, Callback onError) override {
        // Started in a statement of its own: no argument temporary lives across the suspension.
        QCoro::Task<> story = VaultRemovalStories::storyDeleteLockedVault(
            std::move(description), std::move(confirmPersoDeletion), std::move(confirmProDeletion),
            std::move(onDeleted), std::move(onError));
        co_await std::move(story);
    }

    void showBrowserExtensionSetupsDialog() override {
        const auto& show = BrowserExtensionConfigStories::showBrowserExtensionSetupsDialog;
        if (!show) notImplementedStory("BrowserExtensionConfigStories.showBrowserExtensionSetupsDialog");
        show();
    }
};

}  // namespace

std::shared_ptr<VaultListStories> VaultListStories::makeProduction() {
    return std::make_shared<VaultListStoriesForwarder>();
}

SelectVaultToUnlock& selectVaultToUnlockSlot() {
    static SelectVaultToUnlock slot;
    return slot;
}
