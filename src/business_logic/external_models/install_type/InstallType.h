#pragma once

// How the application was installed, as device records carry it. This system
// always reports itself as `store`.

#include <QString>

#include <optional>

enum class InstallType { store, msi };

// Absent (null) or "store" gives store; any other text gives msi.
InstallType installTypeFromJson(const std::optional<QString>& text);
// "store" or "msi": what the records that store it write.
QString installTypeName(InstallType type);
// "InstallType.store", "InstallType.msi".
QString toString(InstallType type);
