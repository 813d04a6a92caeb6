/*
 * Gives the screens around entering a vault one object through which they reach sync, logout,
 * auto-lock, folders, biometry and the Pro password reset. Most methods are coroutines that move
 * their arguments into a story and await it, so the caller's task ends only when the story does,
 * and an exception from the story surfaces in that task. The auto-lock hook differs: it hands back
 * an object whose lifetime the caller controls.
 */
#include "gui/services/VaultEntranceStories.h"

#include "business_logic/business_state/search/FoldedFolders.h"
#include "business_logic/business_state/vault_values/Biometry.h"
#include "business_logic/business_state/vault_values/WebsiteList.h"
#include "business_logic/stories/browser_extension/browser_extension_config/BrowserExtensionConfigStories.h"
#include "business_logic/stories/logout/LogoutStory.h"
#include "business_logic/stories/security_features/autolock/AutolockDelays.h"
#include "business_logic/stories/security_features/autolock/UseAutolockWithTimer.h"
#include "gui/services/StoryInterface.h"
#include "gui/widgets/DefinePassword.h"

namespace {

// Several methods bear the name of the free function they forward to. The leading :: in those
// calls is essential: without it the name would resolve to the method itself, which would call
// itself without end.
class VaultEntranceStoriesForwarder final : public VaultEntranceStories {
public:
    QCoro::Task<> storyForceSync(OnForceSyncError onError) override {
        co_await ::storyForceSync(std::move(onError));
    }
    QCoro::Task<> storyLogout(std::function<void()> onLoggedOut) override {
        co_await ::storyLogout(std::move(onLoggedOut));
    }
    QCoro::Task<> storyInitShouldAutolockWithSession() override { co_await ::storyInitShouldAutolockWithSession(); }
    QCoro::Task<> storyInitAutolockDelay() override { co_await ::storyInitAutolockDelay(); }
    // No :: is needed here, since the method is called on the shared foldedFolders() object.
    QCoro::Task<> initFoldedFoldersForCurrentVault() override { co_await foldedFolders().initForCurrentVault(); }
    QCoro::Task<bool> isBiometryEnabledForVault(CurrentVault vault) override {
        // The only awaited result that is passed on: co_return carries the story's bool to the
        // caller's task.
        co_return co_await ::isBiometryEnabledForVault(vault);
    }
    QCoro::Task<> initWWebsiteList() override { co_await ::initWWebsiteList(); }
    std::unique_ptr<QObject> useAutolockWithTimer(std::function<void()> onLock) override {
        // The object gets no parent here, so the caller's unique_ptr is its owner. Deleting it
        // through a QObject pointer is well defined because QObject's destructor is virtual.
        return std::make_unique<UseAutolockWithTimer>(std::move(onLock));
    }
    void showBrowserExtensionSetupsDialog() override {
        // Tested before the call so that an empty slot is reported under the story's name.
        if (!BrowserExtensionConfigStories::showBrowserExtensionSetupsDialog)
            notImplementedStory("BrowserExtensionConfigStories.showBrowserExtensionSetupsDialog");
        // A copy is called, not the slot itself, so refilling the slot while show runs leaves the
        // running callable untouched.
        const auto show = BrowserExtensionConfigStories::showBrowserExtensionSetupsDialog;
        show();
    }
    void suggestAppRatingIfNeeded() override {}
    QCoro::Task<> onDefinePasswordPressed(std::function<void()> onDone) override {
        co_await ::onDefinePasswordPressed(std::move(onDone));
    }
    QCoro::Task<> storyRequestMasterPasswordReset(MasterPasswordResetStories::OnError onError,
                                                  MasterPasswordResetStories::Callback onMailSent,
                                                  MasterPasswordResetStories::Callback onPendingAdminCheck,
                                                  int64_t vaultIndex) override {
        // onMailSent and onPendingAdminCheck have the same type; exchanging them would compile and
        // report the wrong outcome.
        co_await MasterPasswordResetStories::storyRequestMasterPasswordReset(
            std::move(onError), std::move(onMailSent), std::move(onPendingAdminCheck), vaultIndex);
    }
    QCoro::Task<> storyVerifyMasterPasswordResetCode(MasterPasswordResetStories::OnError onError,
                                                     MasterPasswordResetStories::Callback onSuccess,
                                                     MasterPasswordResetStories::AskNewPassword askNewPassword,
                                                     MasterPasswordResetStories::Callback onOpenVault, QString code,
                                                     int64_t vaultIndex) override {
        co_await MasterPasswordResetStories::storyVerifyMasterPasswordResetCode(
            std::move(onError), std::move(onSuccess), std::move(askNewPassword), std::move(onOpenVault),
            std::move(code), vaultIndex);
    }
    bool biometryAvailable() override { return ::biometryAvailable(); }
    QCoro::Task<> enableBiometryForCurrentVault(std::function<void()> onError,
                                                std::function<void()> onSuccess) override {
        co_await ::enableBiometryForCurrentVault(std::move(onError), std::move(onSuccess));
    }
};

}  // namespace

std::shared_ptr<VaultEntranceStories> VaultEntranceStories::makeProduction() {
    return std::make_shared<VaultEntranceStoriesForwarder>();
}
