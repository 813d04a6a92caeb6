#pragma once

// The stories the application shell itself calls (AppServicesWrapper):
//
// - launchEmergencyMessagePeriodicFetch / pauseEmergencyMessagePeriodicFetch:
//   EmergencyMessageStories, as the window becomes visible or hidden;
// - useVaultClipboardPreference: SecureClipboardPreferenceStories, reading
//   the given (current) vault's secure-clipboard preference into the
//   process-wide preference value.
//
// Stories handle and report their own failures.

#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/external_models/vault_public_description/VaultPublicDescription.h"
#include "business_logic/stories/app_stories/app_update_stories/AppUpdateStories.h"

#include <QCoroTask>

#include <memory>

class ShellServices {
public:
    virtual ~ShellServices() = default;

    virtual QCoro::Task<> launchEmergencyMessagePeriodicFetch() = 0;
    virtual void pauseEmergencyMessagePeriodicFetch() = 0;
    virtual QCoro::Task<> useVaultClipboardPreference(CurrentVault vault) = 0;
    virtual QCoro::Task<> checkForAdvertizedAppUpdates(AppUpdateStories::OnUpdate onUpdate) = 0;
    virtual void stopCheckingForAppUpdates() = 0;
    virtual QCoro::Task<> doUpdate() = 0;
    virtual QCoro::Task<> storyRequestReviewOnce() = 0;
    virtual QCoro::Task<> lockVault(VaultPublicDescription vault) = 0;
    virtual QCoro::Task<> passSyncLock() = 0;
    // Whether every vault file write asked for has ended (landed or failed:
    // waiting longer cannot land a failed one).
    virtual bool vaultFileWritesEnded() = 0;

    // The forwarder to the stories.
    static std::shared_ptr<ShellServices> makeProduction();
};
