/*
 * Holds two process-wide observable lists about the current personal vault. The device list is
 * computed from the vault state, while the status list is filled by an asynchronous fetch that
 * reads the current vault, asks its orchestrator and stores the answer.
 */
#include "business_logic/business_state/devices/PersoDevices.h"

#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/business_state/vault_list/VaultHooks.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/services/foundation/ErrorReporter.h"

#include <memory>
#include <optional>
#include <utility>

CascadeValueNotifier<std::vector<PersoDeviceState>>& persoDeviceListState() {
    static CascadeValueNotifier<std::vector<PersoDeviceState>> value(
        {},
        [] {
            std::vector<PersoDeviceState> devices;
            // The cast gives null for a missing state as well as for one that is not unlocked, so
            // both produce an empty list.
            const auto unlocked = std::dynamic_pointer_cast<const PersoVaultStateUnlocked>(usePersoVaultState());
            if (!unlocked) return devices;
            devices.reserve(unlocked->devices.size());
            for (const DeviceDTO& device : unlocked->devices) devices.push_back(PersoDeviceState::fromDTO(device));
            return devices;
        },
        {currentVault().cascadeIdx(), vaultStateUpdateCounter().cascadeIdx()},
        QStringLiteral("persoDeviceListState"));
    return value;
}

CascadeValueNotifier<std::vector<DeviceStatus>>& persoDeviceStatusesState() {
    // Built without a compute function or dependencies: a vault change alone does not recompute
    // it, and it keeps its value until setValue is called.
    static CascadeValueNotifier<std::vector<DeviceStatus>> value({}, {}, {},
                                                                 QStringLiteral("persoDeviceStatusesState"));
    return value;
}

QCoro::Task<> fetchPersoDeviceStatuses() {
    const std::optional<CurrentVault> vault = currentVault().value();
    if (!vault) co_return;
    if (vault->isPro) {
        persoDeviceStatusesState().setValue({});
        co_return;
    }
    // A vault being removed has no orchestrator any more: nothing to ask.
    const PersoVaultOrchestratorPtr orchestrator = personalVault(vault->index);
    if (!orchestrator) co_return;
    try {
        auto fetching = orchestrator->getDeviceSyncStatuses();
        std::vector<DeviceStatus> statuses = co_await std::move(fetching);
        // The vault copied before the await is compared with the current one. If index 1 was asked
        // and index 2 is current when the answer arrives, storing it would show the wrong vault's
        // statuses.
        if (currentVault().value() != vault) co_return;  // answer for a vault no longer shown
        persoDeviceStatusesState().setValue(std::move(statuses));
    } catch (...) {
        reportCurrentException(QStringLiteral("fetchPersoDeviceStatuses"));
    }
}
