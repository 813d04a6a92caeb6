/*
 * Builds one support request from the user's text, the device's metadata, the vault list and the
 * local logs, then posts it through the registered TessarynApi. Gathering and posting share one
 * try block, so a missing client, a failed log read and a failed post all end alike, with the sent
 * flag still false. The callbacks run after that block, once the loader is hidden, so nothing they
 * throw is swallowed by its catch.
 */
#include "business_logic/stories/contact_support/send_contact_support/SendContactSupportStory.h"

#include "business_logic/business_state/app_indicators/DeviceUUID.h"
#include "business_logic/business_state/app_indicators/LoadingState.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/platform_and_web_services/api/TessarynApi.h"
#include "business_logic/platform_and_web_services/app_version/AppVersion.h"
#include "business_logic/platform_and_web_services/local_filesystem/LocalLogger.h"
#include "business_logic/platform_and_web_services/platform/DeviceInformation.h"
#include "business_logic/services/foundation/ServiceRegistry.h"
#include "business_logic/services/foundation/StateError.h"

#include <utility>

namespace {

bool vaultListHoldsProVault() {
    const VaultListOrchestrator& list = vaultListOrchestrator();
    // An absent or empty raw list does not settle the answer: the orchestrators are looked at
    // next, and a single one gives true.
    if (list.hasRawVaultList() && !list.rawVaultList().proVaultList.empty()) return true;
    return !list.proVaultOrchestrators.empty();
}

}  // namespace

QCoro::Task<> storySendContactSupport(QString emailAddress, QString emailMessage, QString emailObject,
                                      std::function<void()> onError, std::function<void()> onSuccess,
                                      std::optional<int64_t> vaultIndex) {
    showLoader();
    bool sent = false;
    try {
        const std::shared_ptr<TessarynApi> api = ServiceRegistry::instance().get<TessarynApi>();
        if (!api) throw StateError("The personal server client is not registered.");
        const DeviceMetadata metadata = getDeviceMetadataWithCache();
        ContactSupportRequest request;
        request.isPro = vaultListHoldsProVault();
        if (vaultIndex) {
            // An index without a Pro vault is no failure: the request goes out with bankName and
            // serverUrl left unset here.
            if (const ProVaultOrchestratorPtr pro = proVault(*vaultIndex)) {
                const ProVaultPublicDescription description = pro->description();
                request.bankName = description.config().bankName;
                request.serverUrl = description.serverUrl();
            }
        }
        request.osNameAndVersion = metadata.osNameAndVersion;
        request.deviceName = metadata.deviceName;
        request.installType = metadata.installType;
        request.appVersionWithBuildNumber = getAppVersionWithBuildNumber();
        request.deviceUUID = DeviceUUID::uuid();
        request.emailObject = std::move(emailObject);
        request.emailAddress = std::move(emailAddress);
        request.emailMessage = std::move(emailMessage);
        request.logs = co_await LocalLogger::shared().getLogsLimited();
        co_await api->contactSupport(std::move(request));
        // Reached only when contactSupport() completed without throwing; any earlier exception
        // skips it and so selects onError() below.
        sent = true;
    } catch (...) {
        // Nothing logged or reported.
    }
    hideLoader();
    if (sent) {
        if (onSuccess) onSuccess();
    } else if (onError) {
        onError();
    }
}
