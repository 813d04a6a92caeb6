/*
 * Converts a provider's settings to and from JSON, writes them as log text and hashes them. The
 * JSON keys are in snake case while the log text uses the member names.
 */
#include "business_logic/external_models/sso_config/SSOConfig.h"

#include "business_logic/external_models/value_hash/ValueHash.h"
#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/services/foundation/TextForm.h"

Json SSOConfig::toMap() const {
    Json j = Json::object();
    j["openid_configuration_url"] = toStd(openidConfigurationUrl);
    j["client_id"] = toStd(clientId);
    return j;
}

SSOConfig SSOConfig::fromJson(const Json& map) {
    const Json& o = jsonread::object(map);
    // Filled by position: the URL must stay first, as both members are texts.
    return {jsonread::requiredString(o, "openid_configuration_url"), jsonread::requiredString(o, "client_id")};
}

QString SSOConfig::toString() const {
    return TextForm(QStringLiteral("SSOConfig"))
        .field("openidConfigurationUrl", openidConfigurationUrl)
        .field("clientId", clientId)
        .str();
}

// Mixes the same two fields that operator== compares, so the two stay in step.
std::size_t std::hash<SSOConfig>::operator()(const SSOConfig& c) const {
    std::size_t seed = 0x550c;
    hashMix(seed, hashOf(c.openidConfigurationUrl));
    hashMix(seed, hashOf(c.clientId));
    return seed;
}
