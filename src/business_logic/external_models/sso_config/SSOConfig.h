#pragma once

// One OpenID Connect provider offered by a Pro server.
// JSON: {"openid_configuration_url": text, "client_id": text}, both required.

#include "business_logic/services/foundation/Json.h"

#include <QString>

#include <cstddef>

struct SSOConfig {
    QString openidConfigurationUrl;
    QString clientId;

    bool operator==(const SSOConfig&) const = default;

    Json toMap() const;
    // JsonTypeError on a missing key or a value that is not a text.
    static SSOConfig fromJson(const Json& map);
    QString toString() const;
};

template <>
struct std::hash<SSOConfig> {
    std::size_t operator()(const SSOConfig& c) const;
};
