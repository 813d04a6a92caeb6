#include "business_logic/external_models/install_type/InstallType.h"

InstallType installTypeFromJson(const std::optional<QString>& text) {
    return !text || *text == QLatin1String("store") ? InstallType::store : InstallType::msi;
}

QString installTypeName(InstallType type) {
    return type == InstallType::store ? QStringLiteral("store") : QStringLiteral("msi");
}

QString toString(InstallType type) { return QStringLiteral("InstallType.") + installTypeName(type); }
