/*
 * Reads a suggested website from JSON through the jsonread helpers, which receive the type name
 * and the two key names, and writes it back under the same keys, even when a text is empty.
 */
#include "business_logic/external_models/website_config/WebsiteConfig.h"

#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/services/foundation/TextForm.h"

WebsiteConfig WebsiteConfig::fromJson(const Json& map) {
    const Json& obj = jsonread::object(map, "WebsiteConfig");
    return {jsonread::requiredString(obj, "name"), jsonread::requiredString(obj, "url")};
}

Json WebsiteConfig::toJson() const {
    Json out = Json::object();
    out["name"] = toStd(name);
    out["url"] = toStd(url);
    return out;
}

QString WebsiteConfig::toString() const {
    return TextForm(QStringLiteral("WebsiteConfig")).field("name", name).field("url", url).str();
}
