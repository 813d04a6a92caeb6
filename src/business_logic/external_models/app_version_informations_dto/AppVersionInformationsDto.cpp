#include "business_logic/external_models/app_version_informations_dto/AppVersionInformationsDto.h"

#include "business_logic/services/foundation/JsonRead.h"

bool AppVersionInformationsDto::operator==(const AppVersionInformationsDto& other) const {
    if (minimumAllowedAppVersion != other.minimumAllowedAppVersion ||
        appVersionCheckIntervalInMinutes != other.appVersionCheckIntervalInMinutes)
        return false;
    for (const char* platform : {"android", "iOS", "macOS", "linux", "windows"}) {
        const QString name = QString::fromLatin1(platform);
        if (mostRecentVersionFor(name) != other.mostRecentVersionFor(name)) return false;
    }
    return true;
}

std::optional<QString> AppVersionInformationsDto::mostRecentVersionFor(const QString& platform) const {
    for (const auto& [name, version] : mostRecentVersionByPlatform)
        if (name == platform) return version;
    return std::nullopt;
}

AppVersionInformationsDto AppVersionInformationsDto::fallback() { return {QStringLiteral("0.0.0"), {}, 360.0}; }

AppVersionInformationsDto AppVersionInformationsDto::fromJson(const Json& object) {
    const Json& o = jsonread::object(object);
    AppVersionInformationsDto dto;
    dto.minimumAllowedAppVersion = jsonread::requiredString(o, "minimumAllowedAppVersion");
    const Json& versions = jsonread::requiredObject(o, "mostRecentVersionByPlatform");
    for (auto it = versions.begin(); it != versions.end(); ++it) {
        std::optional<QString> version;
        if (!it.value().is_null()) version = jsonread::asString(it.value(), "mostRecentVersionByPlatform");
        dto.mostRecentVersionByPlatform.emplace_back(toQString(it.key()), std::move(version));
    }
    dto.appVersionCheckIntervalInMinutes = jsonread::requiredNumber(o, "appVersionCheckIntervalInMinutes");
    return dto;
}
