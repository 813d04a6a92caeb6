#pragma once

// How the application was installed. This system always reports `store`.

#include "business_logic/services/foundation/Json.h"

#include <QString>

#include <optional>

enum class InstallType { store, msi };

// Null (absent) or "store" gives store; any other text gives msi.
InstallType installTypeFromJson(const std::optional<QString>& text);
// Reads the member under key: absent, null or "store" give store, another text
// gives msi; any other JSON type raises JsonTypeError.
InstallType readInstallType(const Json& object, std::string_view key);
// The stored name: "store" or "msi".
QString installTypeName(InstallType value);
// "InstallType.store" / "InstallType.msi".
QString installTypeTextForm(InstallType value);
