#pragma once

// Biometric unlock as the screens see it. This platform has none: it is never
// available, and setting it up fails (the operations then end in onError).

#include "business_logic/business_state/cascade/CascadeValueNotifier.h"
#include "business_logic/business_state/vault_list/CurrentVault.h"

#include <QCoroTask>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

// Whether the vault's biometric unlock is set up, by vault index; a new map at
// every change. Empty at start; entries are refreshed when the vault screen opens.
using BiometryByVault = std::shared_ptr<const std::map<int64_t, bool>>;
CascadeValueNotifier<BiometryByVault>& biometryEnabledByVault();
// The entry of the current vault; false without a current vault or entry.
CascadeValueNotifier<bool>& biometryEnabledForCurrentVaultState();

// Whether the platform offers biometric unlock; false until
// fetchBiometryAvailability has asked the platform (once, at start-up).
bool biometryAvailable();
QCoro::Task<> fetchBiometryAvailability();

// Asks the vault's orchestrator whether biometric unlock is set up and records
// the answer in biometryEnabledByVault. A vault without orchestrator answers
// false and records nothing; a failure of the orchestrator passes to the caller
// and records nothing.
QCoro::Task<bool> isBiometryEnabledForVault(CurrentVault vault);

// Sets biometric unlock up for (or removes it from) the current vault, with the
// loader shown meanwhile: on success records it and calls onSuccess; on any
// failure (no current vault, no orchestrator, the set-up refused) reports it
// under "enableBiometryForVault" / "disableBiometryForVault" and calls onError.
// Never throws.
QCoro::Task<> enableBiometryForCurrentVault(std::function<void()> onError, std::function<void()> onSuccess);
QCoro::Task<> disableBiometryForCurrentVault(std::function<void()> onError, std::function<void()> onSuccess);
