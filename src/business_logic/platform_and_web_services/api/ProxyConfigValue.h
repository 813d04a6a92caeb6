#pragma once

// The proxy state shown to the user: what the environment gives for the
// personal service, the manual proxy the user saved, and a detection error
// (never set on this platform). Immutable; a new value is published on each
// change. Proxy texts may hold a password: this record has no text form.

#include <QString>

#include <optional>

struct ProxyConfigValue {
    QString detected = QStringLiteral("DIRECT");
    std::optional<QString> manual;
    std::optional<QString> error;

    bool operator==(const ProxyConfigValue&) const = default;
};
