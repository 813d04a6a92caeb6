#pragma once

// The stories and hooks of the vault entrance (the password dialog, the
// new-password screen, the Pro password reset, the biometry sheet and the
// vault screen), through StoryInterface.h, with each story's arguments and
// callbacks in the story's order.

#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/stories/force_sync/ForceSyncStory.h"
#include "business_logic/stories/pro_vault/master_password_reset/MasterPasswordResetStories.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>

class VaultEntranceStories {
public:
    virtual ~VaultEntranceStories() = default;

    virtual QCoro::Task<> storyForceSync(OnForceSyncError onError) = 0;
    virtual QCoro::Task<> storyLogout(std::function<void()> onLoggedOut) = 0;
    virtual QCoro::Task<> storyInitShouldAutolockWithSession() = 0;
    virtual QCoro::Task<> storyInitAutolockDelay() = 0;
    // The vault's folded folders loaded (FoldedFolders::initForCurrentVault).
    virtual QCoro::Task<> initFoldedFoldersForCurrentVault() = 0;
    virtual QCoro::Task<bool> isBiometryEnabledForVault(CurrentVault vault) = 0;
    virtual QCoro::Task<> initWWebsiteList() = 0;
    // The auto-lock hook: onLock is the way back to the vault list while the
    // returned object lives.
    virtual std::unique_ptr<QObject> useAutolockWithTimer(std::function<void()> onLock) = 0;
    virtual void showBrowserExtensionSetupsDialog() = 0;
    // Nothing on this platform.
    virtual void suggestAppRatingIfNeeded() = 0;
    virtual QCoro::Task<> onDefinePasswordPressed(std::function<void()> onDone) = 0;

    virtual QCoro::Task<> storyRequestMasterPasswordReset(MasterPasswordResetStories::OnError onError,
                                                          MasterPasswordResetStories::Callback onMailSent,
                                                          MasterPasswordResetStories::Callback onPendingAdminCheck,
                                                          int64_t vaultIndex) = 0;
    virtual QCoro::Task<> storyVerifyMasterPasswordResetCode(MasterPasswordResetStories::OnError onError,
                                                             MasterPasswordResetStories::Callback onSuccess,
                                                             MasterPasswordResetStories::AskNewPassword askNewPassword,
                                                             MasterPasswordResetStories::Callback onOpenVault,
                                                             QString code, int64_t vaultIndex) = 0;

    virtual bool biometryAvailable() = 0;
    virtual QCoro::Task<> enableBiometryForCurrentVault(std::function<void()> onError,
                                                        std::function<void()> onSuccess) = 0;

    // The forwarder to the stories.
    static std::shared_ptr<VaultEntranceStories> makeProduction();
};
