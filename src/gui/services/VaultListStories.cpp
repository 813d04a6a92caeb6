/*
 * Connects the vault list screen to the removal of a locked vault and to the browser extension
 * page, and owns the slot through which a row's unlock is started. A deletion takes the caller's
 * confirmations and callbacks, adds the translated waiting texts and awaits the removal story.
 */
#include "gui/services/VaultListStories.h"

#include "business_logic/stories/browser_extension/browser_extension_config/BrowserExtensionConfigStories.h"
#include "business_logic/stories/vault_removal/VaultRemovalStories.h"
#include "gui/services/StoryInterface.h"

#include <QCoreApplication>

namespace {

class VaultListStoriesForwarder final : public VaultListStories {
public:
    QCoro::Task<> storyDeleteLockedVault(VaultPublicDescription description, Confirm confirmPersoDeletion,
                                         Confirm confirmProDeletion, Callback onDeleted, Callback onError) override {
        // Started in a statement of its own: no argument temporary lives across the suspension.
        QCoro::Task<> story = VaultRemovalStories::storyDeleteLockedVault(
            std::move(description), std::move(confirmPersoDeletion), std::move(confirmProDeletion),
            std::move(onDeleted), std::move(onError), vaultRemovalServerWait());
        co_await std::move(story);
    }

    void showBrowserExtensionSetupsDialog() override {
        const auto& show = BrowserExtensionConfigStories::showBrowserExtensionSetupsDialog;
        if (!show) notImplementedStory("BrowserExtensionConfigStories.showBrowserExtensionSetupsDialog");
        show();
    }
};

}  // namespace

// The texts are looked up on each call, so they follow the translators installed at that moment.
// Qt finds a translation by context and source text: rewording either string here loses its
// translation until the translation files follow.
VaultRemovalStories::ServerWait vaultRemovalServerWait() {
    return {QCoreApplication::translate("VaultRemoval", "Waiting for the server to revoke this device..."),
            QCoreApplication::translate("VaultRemoval", "Delete without waiting")};
}

std::shared_ptr<VaultListStories> VaultListStories::makeProduction() {
    return std::make_shared<VaultListStoriesForwarder>();
}

// The function-local static is built on the first call, so code running during start-up can fill
// it safely in any order. Returning a reference lets an assignment reach later callers.
SelectVaultToUnlock& selectVaultToUnlockSlot() {
    static SelectVaultToUnlock slot;
    return slot;
}
