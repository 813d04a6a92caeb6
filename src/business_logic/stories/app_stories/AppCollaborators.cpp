/*
 * Finds the clock and platform services through the registry, keeps the version that tests may put
 * in place of the cached one, and turns a server's interval in minutes into a bounded timer
 * period.
 */
#include "business_logic/stories/app_stories/AppCollaborators.h"

#include "business_logic/platform_and_web_services/app_version/AppVersion.h"
#include "business_logic/platform_and_web_services/platform/PlatformName.h"

#include <cmath>

namespace {

std::optional<QString>& appStoriesVersionOverride() {
    static std::optional<QString> version;
    return version;
}

}  // namespace

QString RealPlatformAbstracter::platformName() const { return PlatformName::getCurrent(); }

std::shared_ptr<DateTimeProvider> dateTimeProvider() {
    return registeredOrDefault<DateTimeProvider, RealDateTimeProvider>();
}

std::shared_ptr<PlatformAbstracter> platformAbstracter() {
    return registeredOrDefault<PlatformAbstracter, RealPlatformAbstracter>();
}

QString appStoriesCurrentVersion() { return appStoriesVersionOverride().value_or(cachedAppVersion()); }

void setAppStoriesVersionForTests(std::optional<QString> version) { appStoriesVersionOverride() = std::move(version); }

std::chrono::seconds serverIntervalToPeriod(double minutes, std::chrono::seconds fallback) {
    if (!std::isfinite(minutes)) return fallback;
    const double seconds = std::trunc(minutes * 60.0);
    // The second finite test catches minutes that were finite but overflow once multiplied by 60.
    // The bounds are checked on the double, before the cast: 0.49 minutes gives 29 seconds and so
    // fallback, 0.75 gives 45, and 20000 gives 1200000, cut to 604800.
    if (!std::isfinite(seconds) || seconds < static_cast<double>(kShortestServerPeriod.count())) return fallback;
    if (seconds > static_cast<double>(kLongestServerPeriod.count())) return kLongestServerPeriod;
    return std::chrono::seconds(static_cast<int64_t>(seconds));
}
