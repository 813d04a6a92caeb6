// The devices of a personal vault: their synchronisation statuses, this
// device, and the revocation of another one.

#include "business_logic/business_state/app_indicators/SyncLock.h"
#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/platform_and_web_services/api/TessarynApi.h"
#include "business_logic/stories/offline/SynchronisationPostponed.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"

// Asks the server for the sync status of each device of this vault and converts the answers. A
// vault whose syncID is absent or empty is refused before any request. The metadata is a local
// copy, so the values handed to the request stay alive until it has ended.
QCoro::Task<std::vector<DeviceStatus>> PersoVaultEngine::getDeviceSyncStatuses() {
    const auto self = shared_from_this();
    const PersoVaultMetadata metadata = requireRawContent().metadata;
    if (!metadata.syncID || metadata.syncID->isEmpty()) throw MissingVaultSyncIdException();
    auto listing =
        personalServerApi()->listDeviceSyncStatuses(*metadata.syncID, metadata.syncAuthCode, metadata.currentDeviceIndex);
    const std::vector<DeviceSyncStatusResponse> responses = co_await std::move(listing);
    co_return DeviceStatus::fromResponses(responses);
}

// A locked vault, with no rawContent, answers false for every index instead of raising.
bool PersoVaultEngine::isCurrentDevice(int64_t deviceIndex) const {
    return rawContent.has_value() && rawContent->metadata.currentDeviceIndex == deviceIndex;
}

// Queues the removal, synchronises so that the server holds it, then asks for the revocation. Any
// failure of the synchronisation ends the call before that last request.
QCoro::Task<> PersoVaultEngine::revokeDevice(int64_t deviceIndex) {
    const auto self = shared_from_this();
    addEvent(DeviceRemovalEvent{deviceIndex});
    // The server revokes the device once it holds the removal.
    try {
        auto synchronising = launchDeviceSynchro();
        co_await std::move(synchronising);
    } catch (const SynchronisationPostponedError& postponed) {
        // A postponed synchronisation means the removal has not reached the server, so its cause
        // is raised to the caller.
        postponed.rethrowCause();
    }
    // Read only after the synchronisation: the vault may have been locked or its metadata changed
    // during the wait.
    const PersoVaultMetadata metadata = requireRawContent().metadata;
    if (!metadata.syncID || metadata.syncID->isEmpty()) throw MissingVaultSyncIdException();
    auto revoking = personalServerApi()->revokeDevice(*metadata.syncID, metadata.syncAuthCode,
                                                      metadata.currentDeviceIndex, deviceIndex);
    co_await std::move(revoking);
}
