#pragma once

// The stories of the unlock road and of the vault chooser (StoryInterface.h),
// with each story's arguments and callbacks in the story's order:
//
// - storyOnSelectVaultForUnlock: the unlock of one vault, asking the screens
//   through its callbacks (vault_unlock/StoryOnSelectVaultForUnlock.h);
// - storyResetMasterPasswordWithSSO: a Pro vault's forgotten password reset
//   through single sign-on (sso/SSOStories.h);
// - lockAll: every open vault locked (VaultListOrchestrator::lockAll);
// - currentVaultIndex: the index of the open vault, none when none is.

#include "business_logic/external_models/vault_public_description/VaultPublicDescription.h"
#include "business_logic/stories/pro_vault/master_password_reset/MasterPasswordResetStories.h"
#include "business_logic/stories/vault_unlock/VaultUnlockCallbacks.h"

#include <QCoroTask>

#include <cstdint>
#include <memory>
#include <optional>

class VaultUnlockStories {
public:
    virtual ~VaultUnlockStories() = default;

    virtual QCoro::Task<> storyOnSelectVaultForUnlock(VaultPublicDescription description, AskPassword askPassword,
                                                      AskNewMasterPassword askNewMasterPassword,
                                                      OnPendingAuthorization onPendingAuthorization,
                                                      OnUnlockError onError, OnUnlocked onUnlocked) = 0;
    virtual QCoro::Task<> storyResetMasterPasswordWithSSO(MasterPasswordResetStories::Callback onSuccess,
                                                          MasterPasswordResetStories::AskNewPassword askNewPassword,
                                                          MasterPasswordResetStories::Callback onOpenVault,
                                                          MasterPasswordResetStories::OnError onError,
                                                          ProVaultPublicDescription description) = 0;
    virtual QCoro::Task<> lockAll() = 0;
    virtual std::optional<int64_t> currentVaultIndex() = 0;

    // The forwarder to the stories.
    static std::shared_ptr<VaultUnlockStories> makeProduction();
};
