#pragma once

// The personal server's reply about application versions.

#include "business_logic/services/foundation/Json.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

struct AppVersionInformationsDto {
    QString minimumAllowedAppVersion;
    // Platform name to its most recent version (null allowed), in the reply's order.
    std::vector<std::pair<QString, std::optional<QString>>> mostRecentVersionByPlatform;
    double appVersionCheckIntervalInMinutes = 360.0;

    // Equal minimum version and interval, and equal versions for "android",
    // "iOS", "macOS", "linux" and "windows"; other platform names take no part.
    bool operator==(const AppVersionInformationsDto& other) const;

    // The version given for a platform name, none when absent or null.
    std::optional<QString> mostRecentVersionFor(const QString& platform) const;

    // What the update check uses when it cannot fetch a reply: "0.0.0", no
    // versions, 360 minutes.
    static AppVersionInformationsDto fallback();

    // "minimumAllowedAppVersion" required text; "mostRecentVersionByPlatform"
    // required object whose values are texts or null; "appVersionCheckIntervalInMinutes"
    // any JSON number.
    static AppVersionInformationsDto fromJson(const Json& object);
};

template <>
struct std::hash<AppVersionInformationsDto> {
    std::size_t operator()(const AppVersionInformationsDto& value) const;
};
