#pragma once

// The work of a Pro vault synchronisation that other features provide: the
// start-up code sets each hook once; an unset hook does nothing. UI thread only.

#include <QCoroTask>

#include <exception>
#include <functional>
#include <memory>

class ProVaultEngine;

struct ProSynchroHooks {
    using EngineHook = std::function<QCoro::Task<>(std::shared_ptr<ProVaultEngine>)>;

    // After the public-key check of a synchronisation, in this order.
    static EngineHook refetchShamirRecoveriesToApprove;
    static EngineHook refetchShamirConfigChangesToApprove;
    // The company's browser-setup preference, at the end of a full synchronisation.
    static EngineHook getProVaultBrowserSetupPreferences;
    // The screen effect of a revoked device, awaited before the vault is deleted.
    static std::function<QCoro::Task<>()> onProVaultRevokedUIEffect;
    // Tells the user which edits of shared vaults were dropped because the
    // server refused them for access: a ProSharedVaultEditsRefusedException,
    // once per synchronisation or unlock that dropped any.
    static std::function<void(std::exception_ptr)> onSharedVaultEditsRefused;
    // Tells the user that the master password was changed on another device
    // (a ProMasterPasswordChangedElsewhereException): once per unlock, at the
    // first synchronisation that the password held no longer opens.
    static std::function<void(std::exception_ptr)> onMasterPasswordChangedElsewhere;
    // Tells the user that unsent edits of this device were kept aside and will
    // not be sent (a ProUnsentEditsKeptAsideException): their file did not
    // read at an unlock, or the user gave up the previous password it waited for.
    static std::function<void(std::exception_ptr)> onUnsentEditsKeptAside;
    // The Shamir backup, started detached after a synchronisation
    // (installEngineShamirBackup sets the engine's own).
    static std::function<QCoro::Task<>(std::shared_ptr<ProVaultEngine>, bool forceSharesUpdate,
                                       bool forceConfigRecheck)>
        setupShamirBackupSilently;

    // setupShamirBackupSilently set to ProVaultEngine::setupShamirBackupSilently (start-up).
    static void installEngineShamirBackup();

    // Every hook unset (tests).
    static void reset();
};
