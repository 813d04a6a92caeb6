/*
 * Keeps the Pro device list, its loading flag and its error flag as separate observable values,
 * which fetchProDevices updates and proDevicesResult folds into one result. Because observers may
 * react to each change, the order in which the flags and the list are set matters.
 */
#include "business_logic/business_state/devices/ProDevices.h"

#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/services/foundation/ErrorReporter.h"

#include <optional>
#include <utility>

ObservableValue<std::vector<ProAuthorizedDevice>>& proDevices() {
    static ObservableValue<std::vector<ProAuthorizedDevice>> value({}, QStringLiteral("proDevices"));
    return value;
}

ObservableValue<bool>& isLoadingProDevices() {
    static ObservableValue<bool> value(true, QStringLiteral("isLoadingProDevices"));
    return value;
}

ObservableValue<bool>& proDevicesError() {
    static ObservableValue<bool> value(false, QStringLiteral("proDevicesError"));
    return value;
}

void resetProDevices() {
    proDevices().setValue({});
    isLoadingProDevices().setValue(true);
    proDevicesError().setValue(false);
}

QCoro::Task<> fetchProDevices() {
    proDevicesError().setValue(false);
    const std::optional<CurrentVault> vault = currentVault().value();
    if (!vault) co_return;
    if (!vault->isPro) {
        proDevices().setValue({});
        co_return;
    }
    // A vault being removed has no orchestrator any more: nothing to ask.
    const ProVaultOrchestratorPtr orchestrator = proVault(vault->index);
    if (!orchestrator) co_return;
    try {
        isLoadingProDevices().setValue(true);
        auto fetching = orchestrator->getAuthorizedDevices();
        std::vector<ProAuthorizedDevice> devices = co_await std::move(fetching);
        if (currentVault().value() != vault) co_return;  // answer for a vault no longer shown
        // The list is stored before loading goes down, so an observer woken by the flag already
        // reads the new devices.
        proDevices().setValue(std::move(devices));
        isLoadingProDevices().setValue(false);
    } catch (...) {
        reportCurrentException(QStringLiteral("fetchProDevices"));
        // The failure is reported before this check, but the flags belong to whichever vault is
        // current now and are left alone after a switch.
        if (currentVault().value() != vault) co_return;
        // Raised while loading is still up: in the other order, proDevicesResult would briefly
        // return the old list instead of the error.
        proDevicesError().setValue(true);
        isLoadingProDevices().setValue(false);
    }
}

ProDevicesResult proDevicesResult() {
    if (isLoadingProDevices().value()) return ProDevicesLoading{};
    if (proDevicesError().value()) return ProDevicesError{};
    return ProDevicesList{proDevices().value()};
}

bool needsMoreDevices(std::size_t persoDeviceCount, const ProDevicesResult& proResult, bool hasShamirBackup) {
    // A personal count of 1 gives true and 2 gives false, whatever the Pro arguments say. Only a
    // count of 0 reaches the Pro rule, where a loading or error result makes get_if return null
    // and the answer false.
    if (persoDeviceCount > 0) return persoDeviceCount < 2;
    const auto* list = std::get_if<ProDevicesList>(&proResult);
    return list && !hasShamirBackup && list->devices.size() < 2;
}
