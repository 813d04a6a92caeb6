/*
 * Keeps two pieces of biometric state, a platform-wide availability flag and a map of set-up state
 * by vault index, and changes the latter through the vaults' orchestrators. Enabling and disabling
 * share one coroutine that runs the set-up on the current vault, records the outcome in the map
 * and then tells the caller through a callback. The value for the current vault is derived from
 * the map and the current vault, so recording an answer is enough to update it.
 */
#include "business_logic/business_state/vault_values/Biometry.h"

#include "business_logic/business_state/app_indicators/LoadingState.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/platform_and_web_services/platform/BiometryPersistor.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/StateError.h"

#include <exception>
#include <utility>

namespace {

// Returns a reference, so the getter and the fetch work on the same flag.
bool& biometryAvailableFlag() {
    static bool available = false;
    return available;
}

void recordBiometry(int64_t index, bool enabled) {
    // Copies the map before changing it, since holders of the published one rely on it staying as
    // it is. Recording false for vault 2 in {1: true} publishes {1: true, 2: false}.
    auto next = std::make_shared<std::map<int64_t, bool>>(*biometryEnabledByVault().value());
    (*next)[index] = enabled;
    biometryEnabledByVault().setValue(std::move(next));
}

// The set-up (enable) or its removal on the current vault's orchestrator.
QCoro::Task<int64_t> biometrySetupOfCurrentVault(bool enable) {
    // A copy, because the current vault may change while the set-up is awaited. The index returned
    // at the end is then still that of the vault the set-up ran on.
    const std::optional<CurrentVault> vault = currentVault().value();
    if (!vault) throw StateError("No current vault");
    if (vault->isPro) {
        const ProVaultOrchestratorPtr orchestrator = proVault(vault->index);
        if (!orchestrator) throw StateError("The current vault has no orchestrator");
        if (enable) co_await orchestrator->setupAuthenticationWithBiometrics();
        else co_await orchestrator->setupAuthenticationWithoutBiometrics();
    } else {
        const PersoVaultOrchestratorPtr orchestrator = personalVault(vault->index);
        if (!orchestrator) throw StateError("The current vault has no orchestrator");
        if (enable) co_await orchestrator->setupAuthenticationWithBiometrics();
        else co_await orchestrator->setupAuthenticationWithoutBiometrics();
    }
    co_return vault->index;
}

QCoro::Task<> changeBiometryOfCurrentVault(bool enable, std::function<void()> onError,
                                           std::function<void()> onSuccess) {
    showLoader();
    std::exception_ptr failure;
    try {
        // A missing vault or orchestrator also arrives here as an exception, so it takes the same
        // path to onError as a refused set-up.
        const int64_t index = co_await biometrySetupOfCurrentVault(enable);
        // Recorded before onSuccess runs, so the callback can already read the new entry.
        recordBiometry(index, enable);
        hideLoader();
        if (onSuccess) onSuccess();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    hideLoader();
    reportException(failure, enable ? QStringLiteral("enableBiometryForVault")
                                    : QStringLiteral("disableBiometryForVault"));
    if (onError) onError();
}

}  // namespace

CascadeValueNotifier<BiometryByVault>& biometryEnabledByVault() {
    static CascadeValueNotifier<BiometryByVault> value(std::make_shared<const std::map<int64_t, bool>>(), {}, {},
                                                       QStringLiteral("biometryEnabledByVault"));
    return value;
}

CascadeValueNotifier<bool>& biometryEnabledForCurrentVaultState() {
    static CascadeValueNotifier<bool> value(
        true,
        [] {
            // Both values read in this function are listed as dependencies below. A further source
            // must be added there too, or its changes would not trigger a recompute.
            const std::optional<CurrentVault>& vault = currentVault().value();
            if (!vault) return false;
            const auto& byVault = *biometryEnabledByVault().value();
            const auto entry = byVault.find(vault->index);
            // With {3: true} and vault 5 current, there is no entry and the result is false.
            return entry != byVault.end() && entry->second;
        },
        {currentVault().cascadeIdx(), biometryEnabledByVault().cascadeIdx()},
        QStringLiteral("biometryEnabledForCurrentVaultState"));
    return value;
}

bool biometryAvailable() { return biometryAvailableFlag(); }

QCoro::Task<> fetchBiometryAvailability() {
    // If the platform query throws, the assignment does not happen and the flag keeps its earlier
    // value.
    biometryAvailableFlag() = co_await BiometryPersistor::isBiometryAvailable();
}

QCoro::Task<bool> isBiometryEnabledForVault(CurrentVault vault) {
    bool enabled = false;
    if (vault.isPro) {
        const ProVaultOrchestratorPtr orchestrator = proVault(vault.index);
        // Leaves before the record step, so an entry made earlier for this index stays as it was.
        if (!orchestrator) co_return false;
        enabled = co_await orchestrator->isBiometrySetup();
    } else {
        const PersoVaultOrchestratorPtr orchestrator = personalVault(vault.index);
        if (!orchestrator) co_return false;
        enabled = co_await orchestrator->isBiometrySetup();
    }
    recordBiometry(vault.index, enabled);
    co_return enabled;
}

QCoro::Task<> enableBiometryForCurrentVault(std::function<void()> onError, std::function<void()> onSuccess) {
    return changeBiometryOfCurrentVault(true, std::move(onError), std::move(onSuccess));
}

QCoro::Task<> disableBiometryForCurrentVault(std::function<void()> onError, std::function<void()> onSuccess) {
    return changeBiometryOfCurrentVault(false, std::move(onError), std::move(onSuccess));
}
