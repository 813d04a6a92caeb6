#include "business_logic/stories/devices/DeviceStories.h"

#include "business_logic/business_state/app_indicators/LoadingState.h"
#include "business_logic/business_state/app_indicators/SyncState.h"
#include "business_logic/business_state/devices/ProDevices.h"
#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/StateError.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"
#include "business_logic/stories/pro_vault/ProVaultEngine.h"
#include "business_logic/stories/pro_vault/VaultRemovalSubStories.h"

#include <memory>
#include <optional>
#include <utility>

namespace {

std::shared_ptr<PersoVaultEngine> deviceStoriesPersoEngine() {
    const std::optional<CurrentVault> current = currentVault().value();
    if (!current || current->isPro) throw StateError("the current vault is no personal vault");
    auto engine = std::dynamic_pointer_cast<PersoVaultEngine>(personalVault(current->index));
    if (!engine) throw StateError("no personal vault engine for the current vault");
    return engine;
}

std::shared_ptr<ProVaultEngine> deviceStoriesProEngine() {
    const std::optional<CurrentVault> current = currentVault().value();
    if (!current || !current->isPro) throw StateError("the current vault is no Pro vault");
    auto engine = std::dynamic_pointer_cast<ProVaultEngine>(proVault(current->index));
    if (!engine) throw StateError("no Pro vault engine for the current vault");
    return engine;
}

}  // namespace

QCoro::Task<> DeviceStories::storyRevokePersoDevice(PersoDeviceState device, Confirm confirm, Callback onSuccess,
                                                    OnDeviceError onError) {
    const QString story = QStringLiteral("storyRevokePersoDevice");
    addLog(story);
    std::exception_ptr failure;
    try {
        auto confirming = confirm();
        if (!co_await std::move(confirming)) co_return;
        showLoader();
        const std::shared_ptr<PersoVaultEngine> engine = deviceStoriesPersoEngine();
        auto revoking = engine->revokeDevice(device.index);
        co_await std::move(revoking);
        hideLoader();
        if (onSuccess) onSuccess();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    hideLoader();
    reportException(failure, story);
    if (onError) onError(device.name);
}

QCoro::Task<> DeviceStories::storyRevokeProDevice(ProAuthorizedDevice device, Confirm confirm, Callback onLoggedOut,
                                                  Callback onSuccess, OnDeviceError onError) {
    const QString story = QStringLiteral("storyRevokeProDevice");
    addLog(story);
    std::exception_ptr failure;
    try {
        auto confirming = confirm();
        if (!co_await std::move(confirming)) co_return;
        showLoader();
        const std::shared_ptr<ProVaultEngine> engine = deviceStoriesProEngine();
        const ProVaultPublicDescription description = engine->description();
        auto revoking = engine->revokeDeviceAuthenticated(device.deviceId);
        co_await std::move(revoking);
        if (device.deviceId == description.deviceId()) {
            if (onLoggedOut) onLoggedOut();
            auto removing = subStoryDeleteProVaultFromVaultListAndLocalData(description.index());
            co_await std::move(removing);
        } else {
            auto fetching = fetchProDevices();
            co_await std::move(fetching);
        }
        hideLoader();
        if (onSuccess) onSuccess();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    hideLoader();
    reportException(failure, story);
    if (onError) onError(device.deviceName);
}

QCoro::Task<> DeviceStories::storyEditProDeviceName(ProAuthorizedDevice device, QString newName, Callback onSuccess,
                                                    Callback onError) {
    const QString story = QStringLiteral("storyEditProDeviceName");
    addLog(story);
    std::exception_ptr failure;
    try {
        showLoader();
        syncLoaderStart();
        const std::shared_ptr<ProVaultEngine> engine = deviceStoriesProEngine();
        auto renaming = engine->renameDevice(device.deviceId, std::move(newName));
        co_await std::move(renaming);
        hideLoader();
        syncLoaderSuccess();
        auto fetching = fetchProDevices();
        co_await std::move(fetching);
        if (onSuccess) onSuccess();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    hideLoader();
    syncLoaderFailure();
    reportException(failure, story);
    if (onError) onError();
}
