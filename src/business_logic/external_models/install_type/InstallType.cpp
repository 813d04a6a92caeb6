/*
 * Converts the install type to and from its stored text, reading absence as store and unknown text
 * as msi instead of failing.
 */
#include "business_logic/external_models/install_type/InstallType.h"

#include "business_logic/services/foundation/JsonRead.h"

InstallType installTypeFromJson(const std::optional<QString>& text) {
    // The unset test comes first so that *text is read only when present. The comparison is
    // case-sensitive: "Store" gives msi.
    return !text || *text == QStringLiteral("store") ? InstallType::store : InstallType::msi;
}

InstallType readInstallType(const Json& object, std::string_view key) {
    return installTypeFromJson(jsonread::optionalString(object, key));
}

QString installTypeName(InstallType value) {
    return value == InstallType::store ? QStringLiteral("store") : QStringLiteral("msi");
}

QString installTypeTextForm(InstallType value) { return QStringLiteral("InstallType.") + installTypeName(value); }
