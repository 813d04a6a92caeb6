/*
 * Defines the static slots through which a Pro vault synchronisation calls work supplied
 * elsewhere. Each slot starts empty; installEngineShamirBackup fills one of them with a forwarder
 * to the engine, and reset empties them all.
 */
#include "business_logic/stories/pro_vault/ProSynchroHooks.h"

#include "business_logic/stories/pro_vault/ProVaultEngine.h"

ProSynchroHooks::EngineHook ProSynchroHooks::refetchShamirRecoveriesToApprove;
ProSynchroHooks::EngineHook ProSynchroHooks::refetchShamirConfigChangesToApprove;
ProSynchroHooks::EngineHook ProSynchroHooks::getProVaultBrowserSetupPreferences;
std::function<QCoro::Task<>()> ProSynchroHooks::onProVaultRevokedUIEffect;
std::function<void(std::exception_ptr)> ProSynchroHooks::onSharedVaultEditsRefused;
std::function<void(std::exception_ptr)> ProSynchroHooks::onMasterPasswordChangedElsewhere;
std::function<void(std::exception_ptr)> ProSynchroHooks::onUnsentEditsKeptAside;
std::function<QCoro::Task<>(std::shared_ptr<ProVaultEngine>, bool, bool)> ProSynchroHooks::setupShamirBackupSilently;

void ProSynchroHooks::installEngineShamirBackup() {
    // The lambda captures nothing: each call runs on the engine it is given, so one installation
    // serves any number of engines.
    setupShamirBackupSilently = [](std::shared_ptr<ProVaultEngine> engine, bool forceSharesUpdate,
                                   bool forceConfigRecheck) -> QCoro::Task<> {
        return engine->setupShamirBackupSilently(forceSharesUpdate, forceConfigRecheck);
    };
}

void ProSynchroHooks::reset() {
    // Calling an empty std::function throws, so a caller must test a hook first. A hook added to
    // the struct needs its own line here, or it would survive a reset.
    refetchShamirRecoveriesToApprove = nullptr;
    refetchShamirConfigChangesToApprove = nullptr;
    getProVaultBrowserSetupPreferences = nullptr;
    onProVaultRevokedUIEffect = nullptr;
    onSharedVaultEditsRefused = nullptr;
    onMasterPasswordChangedElsewhere = nullptr;
    onUnsentEditsKeptAside = nullptr;
    setupShamirBackupSilently = nullptr;
}
