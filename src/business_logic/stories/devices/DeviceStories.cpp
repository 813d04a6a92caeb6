/*
 * Runs the device stories of the current vault against the engine found for it. The two
 * revocations hand a body to runRevocation(), which passes it to the shared story runner; the body
 * asks for confirmation, calls run.begin(), then has the engine revoke. The rename needs no
 * confirmation and does by hand what it needs of loader, indicator and error reporting. Each story
 * looks its engine up when the work starts, and a current vault of the wrong kind becomes an
 * ordinary failure of that story.
 */
#include "business_logic/stories/devices/DeviceStories.h"

#include "business_logic/business_state/app_indicators/LoadingState.h"
#include "business_logic/business_state/app_indicators/SyncState.h"
#include "business_logic/business_state/devices/ProDevices.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/StateError.h"
#include "business_logic/stories/StoryRunner.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"
#include "business_logic/stories/pro_vault/ProVaultEngine.h"
#include "business_logic/stories/pro_vault/VaultRemovalSubStories.h"

#include <memory>
#include <optional>
#include <utility>
#include <variant>

namespace {

// The current vault's engine (story::currentEngine()), which must be of that kind.
template <class Kind>
std::shared_ptr<Kind> deviceStoriesEngine(const char* otherKind) {
    // Kept in a named local because get_if() returns a pointer into it; the shared pointer is
    // moved out before the variant goes away.
    story::Engine engine = story::currentEngine();
    auto* found = std::get_if<std::shared_ptr<Kind>>(&engine);
    // get_if() gives null when the variant holds another kind of engine; otherKind is then the
    // error's message.
    if (!found) throw StateError(otherKind);
    return std::move(*found);
}

std::shared_ptr<PersoVaultEngine> deviceStoriesPersoEngine() {
    return deviceStoriesEngine<PersoVaultEngine>("the current vault is no personal vault");
}

std::shared_ptr<ProVaultEngine> deviceStoriesProEngine() {
    return deviceStoriesEngine<ProVaultEngine>("the current vault is no Pro vault");
}

// A revocation: confirmed first, then with the loader shown (the indicator
// stays as it is); a failure names the device.
QCoro::Task<> runRevocation(QString name, story::StoryBody body, DeviceStories::Callback onSuccess,
                            DeviceStories::OnDeviceError onError, QString deviceName) {
    // Goes with the run.begin() call in both bodies, which comes only after the confirmation; a
    // new body passed here has to make that call itself.
    story::StoryOptions options = story::beginningLater();
    options.drivesIndicator = false;
    auto running = story::runStory(
        name, name, std::move(body), std::move(onSuccess),
        [onError = std::move(onError), deviceName = std::move(deviceName)] {
            if (onError) onError(deviceName);
        },
        options);
    co_await std::move(running);
}

}  // namespace

QCoro::Task<> DeviceStories::storyRevokePersoDevice(PersoDeviceState device, Confirm confirm, Callback onSuccess,
                                                    OnDeviceError onError) {
    // Copied out first: the body needs only the index, while the device's name is moved away to
    // the error callback below.
    const int64_t deviceIndex = device.index;
    return runRevocation(
        QStringLiteral("storyRevokePersoDevice"),
        [confirm = std::move(confirm), deviceIndex](story::StoryRun& run) -> QCoro::Task<story::StoryEnd> {
            auto confirming = confirm();
            // Leaves before run.begin() and before any engine is looked up, so a refusal changes
            // nothing in the vault.
            if (!co_await std::move(confirming)) co_return story::StoryEnd::quiet;
            run.begin();
            // Looked up after the confirmation, so it belongs to the vault that is current at that
            // moment, not to the one current when the question was asked.
            const std::shared_ptr<PersoVaultEngine> engine = deviceStoriesPersoEngine();
            auto revoking = engine->revokeDevice(deviceIndex);
            co_await std::move(revoking);
            co_return story::StoryEnd::success;
        },
        std::move(onSuccess), std::move(onError), std::move(device.name));
}

QCoro::Task<> DeviceStories::storyRevokeProDevice(ProAuthorizedDevice device, Confirm confirm, Callback onLoggedOut,
                                                  Callback onSuccess, OnDeviceError onError) {
    QString deviceName = device.deviceName;
    return runRevocation(
        QStringLiteral("storyRevokeProDevice"),
        [confirm = std::move(confirm), onLoggedOut = std::move(onLoggedOut),
         deviceId = std::move(device.deviceId)](story::StoryRun& run) -> QCoro::Task<story::StoryEnd> {
            auto confirming = confirm();
            if (!co_await std::move(confirming)) co_return story::StoryEnd::quiet;
            run.begin();
            const std::shared_ptr<ProVaultEngine> engine = deviceStoriesProEngine();
            // Taken before the revocation, so the comparison and the removal below work on the
            // identifiers as they were while this device was still authorised.
            const ProVaultPublicDescription description = engine->description();
            auto revoking = engine->revokeDeviceAuthenticated(deviceId);
            co_await std::move(revoking);
            // With this device registered as "A", revoking "A" takes the logout branch, while
            // revoking "B" keeps the vault and only refreshes its device list.
            if (deviceId == description.deviceId()) {
                // Called before the removal starts, so the caller hears of the logout while the
                // vault is still listed; should the removal throw, this call has already been
                // made.
                if (onLoggedOut) onLoggedOut();
                auto removing = subStoryDeleteProVaultFromVaultListAndLocalData(description.index());
                co_await std::move(removing);
            } else {
                auto fetching = fetchProDevices();
                co_await std::move(fetching);
            }
            co_return story::StoryEnd::success;
        },
        std::move(onSuccess), std::move(onError), std::move(deviceName));
}

QCoro::Task<> DeviceStories::storyEditProDeviceName(ProAuthorizedDevice device, QString newName, Callback onSuccess,
                                                    Callback onError) {
    const QString story = QStringLiteral("storyEditProDeviceName");
    addLog(story);
    // Carries the exception out of the handler, so that the cleanup and onError() run after the
    // catch block has ended.
    std::exception_ptr failure;
    try {
        showLoader();
        syncLoaderStart();
        // Inside the try, so a current vault that is not Pro ends in the failure path with the
        // loader hidden, like a rename the server refuses.
        const std::shared_ptr<ProVaultEngine> engine = deviceStoriesProEngine();
        auto renaming = engine->renameDevice(device.deviceId, std::move(newName));
        co_await std::move(renaming);
        // The loader goes once the rename has completed; the list fetch that follows runs without
        // it, and onSuccess() waits for that fetch.
        hideLoader();
        syncLoaderSuccess();
        auto fetching = fetchProDevices();
        co_await std::move(fetching);
        if (onSuccess) onSuccess();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    // The callback comes last, when the loader, the indicator and the report are already settled.
    hideLoader();
    syncLoaderFailure();
    reportException(failure, story);
    if (onError) onError();
}
