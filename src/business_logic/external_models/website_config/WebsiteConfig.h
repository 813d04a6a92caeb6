#pragma once

// One suggested website. JSON: {"name", "url"}, both required texts.

#include "business_logic/services/foundation/Json.h"

#include <QString>

struct WebsiteConfig {
    QString name;
    QString url;

    bool operator==(const WebsiteConfig&) const = default;

    static WebsiteConfig fromJson(const Json& map);
    Json toJson() const;
    // "WebsiteConfig(name: …, url: …)".
    QString toString() const;
};
