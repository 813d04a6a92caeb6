/*
 * Reads the reply about versions from JSON, looks a version up by platform name, and defines
 * equality and hash. Equality and hash both walk the same fixed platform list through
 * mostRecentVersionFor, so the order of the stored entries does not influence either. A listed
 * platform that is missing from one reply and null in the other counts as equal.
 */
#include "business_logic/external_models/app_version_informations_dto/AppVersionInformationsDto.h"

#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/external_models/record_hash/RecordHash.h"

#include <array>

namespace {

// The platforms whose versions take part in equality.
const std::array<QString, 5>& comparedPlatforms() {
    // Built on the first call and then shared. Equality and hash must use the same list: a
    // platform compared by only one of them could give equal values different hashes.
    static const std::array<QString, 5> platforms = {QStringLiteral("android"), QStringLiteral("iOS"),
                                                     QStringLiteral("macOS"), QStringLiteral("linux"),
                                                     QStringLiteral("windows")};
    return platforms;
}

}  // namespace

bool AppVersionInformationsDto::operator==(const AppVersionInformationsDto& other) const {
    if (minimumAllowedAppVersion != other.minimumAllowedAppVersion ||
        appVersionCheckIntervalInMinutes != other.appVersionCheckIntervalInMinutes)
        return false;
    for (const QString& platform : comparedPlatforms()) {
        if (mostRecentVersionFor(platform) != other.mostRecentVersionFor(platform)) return false;
    }
    return true;
}

std::optional<QString> AppVersionInformationsDto::mostRecentVersionFor(const QString& platform) const {
    // The first entry with the name decides, even when its version is null.
    for (const auto& [name, version] : mostRecentVersionByPlatform)
        if (name == platform) return version;
    return std::nullopt;
}

// The values are assigned by position, so they must follow the order in which the header declares
// the fields.
AppVersionInformationsDto AppVersionInformationsDto::fallback() { return {QStringLiteral("0.0.0"), {}, 360.0}; }

AppVersionInformationsDto AppVersionInformationsDto::fromJson(const Json& object) {
    const Json& o = jsonread::object(object);
    AppVersionInformationsDto dto;
    dto.minimumAllowedAppVersion = jsonread::requiredString(o, "minimumAllowedAppVersion");
    const Json& versions = jsonread::requiredObject(o, "mostRecentVersionByPlatform");
    for (auto it = versions.begin(); it != versions.end(); ++it) {
        // A null keeps its platform in the list with an empty version, while other values go
        // through asString, which reads them as text.
        std::optional<QString> version;
        if (!it.value().is_null()) version = jsonread::asString(it.value(), "mostRecentVersionByPlatform");
        dto.mostRecentVersionByPlatform.emplace_back(toQString(it.key()), std::move(version));
    }
    dto.appVersionCheckIntervalInMinutes = jsonread::requiredNumber(o, "appVersionCheckIntervalInMinutes");
    return dto;
}

std::size_t std::hash<AppVersionInformationsDto>::operator()(const AppVersionInformationsDto& dto) const {
    // The fields equality looks at: other platform names take no part.
    std::size_t seed = recordhash::combine(dto.minimumAllowedAppVersion, dto.appVersionCheckIntervalInMinutes);
    // Mixes in the order of the fixed list: entries stored as iOS then android hash the same as
    // android then iOS.
    for (const QString& platform : comparedPlatforms())
        recordhash::mix(seed, recordhash::of(dto.mostRecentVersionFor(platform)));
    return seed;
}
