/*
 * Compares the installed version with those the personal server advertises and passes an offer to
 * the caller's callback. A check goes from the vault-list gate to the fetch, then arms the
 * repeating timer, then compares; a tick starts the same check again with the same callback. The
 * timer slot is the state that checking, stopping and the activity query share.
 */
#include "business_logic/stories/app_stories/app_update_stories/AppUpdateStories.h"

#include "business_logic/business_state/app_indicators/LoadingState.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/platform_and_web_services/DeploymentSettings.h"
#include "business_logic/platform_and_web_services/api/TessarynApi.h"
#include "business_logic/platform_and_web_services/platform/OpenUrl.h"
#include "business_logic/services/RemoveSuffixFromVersion.h"
#include "business_logic/services/foundation/AppTimer.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "business_logic/services/foundation/StateError.h"
#include "business_logic/services/version_compare/VersionCompare.h"
#include "business_logic/stories/app_stories/AppCollaborators.h"

#include <exception>
#include <utility>

namespace {

// A null pointer means that no check is armed. Assigning a new timer destroys the previous one,
// which keeps the periodic check single.
std::unique_ptr<AppTimer>& appUpdateCheckTimer() {
    static std::unique_ptr<AppTimer> timer;
    return timer;
}

// One vault that sets the flag is enough; an unset flag counts as false. Without a raw vault list
// the answer is false, so the check goes ahead.
bool anyProVaultPreventsUpdatePopup() {
    const VaultListOrchestrator& list = vaultListOrchestrator();
    if (!list.hasRawVaultList()) return false;
    for (const ProVaultPublicDescription& description : list.rawVaultList().proVaultList) {
        if (description.config().preventUpdatePopup.value_or(false)) return true;
    }
    return false;
}

QCoro::Task<AppVersionInformationsDto> fetchAppVersionsOrDefaults() {
    try {
        // Both the creation of the fetcher and the awaited fetch stand inside the try, so a
        // failure of either gives the defaults. The local pointer keeps the fetcher alive while
        // the fetch is suspended.
        const std::shared_ptr<FetchAppVersionInformations> fetcher = AppUpdateStories::appVersionInformationsFetcher();
        co_return co_await fetcher->fetch();
    } catch (...) {
        co_return AppVersionInformationsDto::fallback();
    }
}

}  // namespace

QCoro::Task<AppVersionInformationsDto> FetchAppVersionInformationsReal::fetch() {
    const std::shared_ptr<TessarynApi> api = ServiceRegistry::instance().get<TessarynApi>();
    if (!api) throw StateError("The personal server client is not registered.");
    co_return co_await api->fetchAppVersionInformations();
}

std::shared_ptr<FetchAppVersionInformations> AppUpdateStories::appVersionInformationsFetcher() {
    return registeredOrDefault<FetchAppVersionInformations, FetchAppVersionInformationsReal>();
}

QCoro::Task<> AppUpdateStories::checkForAdvertizedAppUpdates(OnUpdate onUpdate) {
    addLog(QStringLiteral("checkForAdvertizedAppUpdates"));
    try {
        if (anyProVaultPreventsUpdatePopup()) co_return;
        const QString currentVersion = removeSuffixFromVersion(appStoriesCurrentVersion());
        const AppVersionInformationsDto informations = co_await fetchAppVersionsOrDefaults();

        // Armed before the comparisons: the early returns below, and a version that cannot be
        // parsed, must not end the periodic check.
        const std::chrono::seconds period =
            serverIntervalToPeriod(informations.appVersionCheckIntervalInMinutes, kDefaultCheckPeriod);
        appUpdateCheckTimer() = startAppTimer(period, AppTimer::Mode::repeating, [onUpdate] {
            fireAndForget(checkForAdvertizedAppUpdates(onUpdate), QStringLiteral("checkForAppUpdates"));
        });

        const std::optional<QString> mostRecent =
            informations.mostRecentVersionFor(platformAbstracter()->platformName());
        if (!mostRecent) co_return;
        // With 2.3.0 installed and 2.4.0 most recent, a minimum of 2.2.0 gives a non-blocking
        // offer of 2.4.0, and a minimum of 2.3.5 a blocking offer of 2.3.5. With 2.4.0 installed
        // the check ends here and the minimum is not looked at.
        if (isVersionGreaterOrEqual(currentVersion, *mostRecent)) co_return;
        const bool isBlocking = isVersionLowerThan(currentVersion, informations.minimumAllowedAppVersion);
        if (onUpdate) {
            onUpdate({currentVersion, isBlocking ? informations.minimumAllowedAppVersion : *mostRecent, isBlocking});
        }
    } catch (...) {
        reportException(std::current_exception(), QStringLiteral("checkForAppUpdates"));
    }
}

void AppUpdateStories::stopCheckingForAppUpdates() { appUpdateCheckTimer().reset(); }

bool AppUpdateStories::isCheckingForAppUpdates() {
    // The pointer is tested first because the slot is empty before the first check and after a
    // stop.
    return appUpdateCheckTimer() && appUpdateCheckTimer()->isActive();
}

QCoro::Task<> AppUpdateStories::doUpdate() {
    const QString story = QStringLiteral("doUpdate");
    addLog(story);
    showLoader();
    // The failure is caught here so that hideLoader below still runs and matches showLoader.
    try {
        serviceOpenUrl(DeploymentSettings::fromBuild().publicWebsiteOrigin + QStringLiteral("/fr/downloads/linux"));
    } catch (...) {
        reportException(std::current_exception(), story);
    }
    hideLoader();
    co_return;
}
