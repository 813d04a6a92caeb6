#pragma once

// What the rest of the system sees of the controller of one personal vault.
// The engine implements it; tests use fakes. Held by std::shared_ptr: a
// coroutine of the engine keeps its object alive across every co_await.
//
// The orchestrator is an observable value whose value is the vault's state:
// a PersoVaultStateLocked until it is unlocked, a new PersoVaultStateUnlocked
// after each rebuild, locked again after lock(). Its constructor adds its
// password-occurrence listener and then vaultStateDidUpdate as listeners of
// its own state, in that order.

#include "business_logic/business_state/PersoVaultState.h"
#include "business_logic/external_models/device_sync_status/DeviceSyncStatusResponse.h"
#include "business_logic/external_models/physical_data_transfer/PhysicalDataTransfer.h"
#include "business_logic/external_models/vault_public_description/VaultPublicDescription.h"
#include "business_logic/services/autolocked_vault/AutolockedVault.h"
#include "business_logic/services/foundation/ObservableValue.h"

#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <cstdint>
#include <memory>
#include <vector>

class PersoVaultOrchestrator : public ObservableValue<PersoVaultStatePtr> {
public:
    ~PersoVaultOrchestrator() override = default;

    virtual PersoVaultPublicDescription description() const = 0;
    int64_t index() const { return description().index; }

    // The unlocked state, or none while locked.
    PersoVaultStateUnlockedPtr unlockedState() const {
        return std::dynamic_pointer_cast<const PersoVaultStateUnlocked>(value());
    }

    // Locks the vault inside syncLock (waits for a running synchronisation),
    // sets currentVault to none when it names this vault.
    virtual QCoro::Task<> lock() = 0;

    // The automatic lock of this vault (its timer locks it with lock()).
    AutolockedVault autolock{[this] { return lock(); }};

    // How many internet accounts of the unlocked vault use that password (0
    // when none does, or while locked).
    virtual int64_t getPasswordOccurencesCount(const QString& password) const = 0;

    // Whether the vault's master password differs from the built-in default one.
    virtual bool hasPassword() const = 0;
    // Biometric unlock: whether it is set up for the vault's index; storing and
    // removing the set-up (storing fails where biometry is not available).
    virtual QCoro::Task<bool> isBiometrySetup() = 0;
    virtual QCoro::Task<> setupAuthenticationWithBiometrics() = 0;
    virtual QCoro::Task<> setupAuthenticationWithoutBiometrics() = 0;

    // Names of the vault's devices whose last recorded master password differs
    // from the current one (empty while locked).
    virtual QStringList getDevicesHavingOtherMasterPassword() const = 0;
    // The synchronisation status of each device, in the server's order.
    virtual QCoro::Task<std::vector<DeviceStatus>> getDeviceSyncStatuses() = 0;
    // True while unlocked when deviceIndex is this device's index in the vault.
    virtual bool isCurrentDevice(int64_t deviceIndex) const = 0;
    // Hands the vault's content to the personal server as a one-time transfer
    // for a new device and gives back the transfer's codes.
    virtual QCoro::Task<PhysicalDataTransferDTO> generateDevicePairingCode() = 0;

protected:
    explicit PersoVaultOrchestrator(PersoVaultStatePtr initial = std::make_shared<const PersoVaultStateLocked>())
        : ObservableValue<PersoVaultStatePtr>(std::move(initial), QStringLiteral("PersoVaultOrchestrator")) {}
};

using PersoVaultOrchestratorPtr = std::shared_ptr<PersoVaultOrchestrator>;
