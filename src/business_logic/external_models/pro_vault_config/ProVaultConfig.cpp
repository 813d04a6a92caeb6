/*
 * Reads the company configuration both as the server sends it and as it is stored, and tells
 * whether the two still agree. The stored form keeps absent values apart from false or empty ones,
 * while the response turns an absent preventUpdatePopup into false. Provider lists compare without
 * regard to order through sameSsoConfigs, which serves both operator== and ProVaultConfigIsEqual,
 * and the hash ignores order to stay in step with that equality.
 */
#include "business_logic/external_models/pro_vault_config/ProVaultConfig.h"

#include "business_logic/external_models/value_hash/ValueHash.h"
#include "business_logic/services/ServerAddress.h"
#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/services/foundation/TextForm.h"

#include <algorithm>
#include <unordered_map>

namespace {

std::vector<SSOConfig> readSsoConfigs(const Json& array) {
    std::vector<SSOConfig> configs;
    configs.reserve(array.size());
    for (const Json& entry : array) configs.push_back(SSOConfig::fromJson(jsonread::object(entry, "ssoConfigs")));
    return configs;
}

QString ssoListForm(const std::vector<SSOConfig>& configs) {
    QStringList parts;
    for (const auto& c : configs) parts.append(c.toString());
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

}  // namespace

bool sameSsoConfigs(const std::vector<SSOConfig>& a, const std::vector<SSOConfig>& b) {
    // Equal sizes make one pass over b enough: if every entry of b uses up one count, nothing of a
    // can be left over.
    if (a.size() != b.size()) return false;
    std::unordered_map<SSOConfig, std::ptrdiff_t> counts;
    for (const auto& c : a) ++counts[c];
    for (const auto& c : b) {
        auto it = counts.find(c);
        // For a = {X, X, Y} and b = {X, Y, Y} the counts start at X 2, Y 1; the second Y finds 0
        // and the lists differ.
        if (it == counts.end() || it->second == 0) return false;
        --it->second;
    }
    return true;
}

bool ProVaultConfig::operator==(const ProVaultConfig& other) const {
    if (bankName != other.bankName || preventUpdatePopup != other.preventUpdatePopup) return false;
    if (ssoConfigs.has_value() != other.ssoConfigs.has_value()) return false;
    // Presence is equal by now, so testing one side is enough to dereference both.
    return !ssoConfigs || sameSsoConfigs(*ssoConfigs, *other.ssoConfigs);
}

Json ProVaultConfig::toMap() const {
    Json j = Json::object();
    j["bankName"] = toStd(bankName);
    j["preventUpdatePopup"] = preventUpdatePopup ? Json(*preventUpdatePopup) : Json(nullptr);
    if (ssoConfigs) {
        Json list = Json::array();
        for (const auto& c : *ssoConfigs) list.push_back(c.toMap());
        j["ssoConfigs"] = std::move(list);
    } else {
        // Null keeps an absent list distinct from an empty one, which is written as [].
        j["ssoConfigs"] = nullptr;
    }
    return j;
}

ProVaultConfig ProVaultConfig::fromJson(const Json& map) {
    const Json& o = jsonread::object(map);
    ProVaultConfig config;
    config.bankName = jsonread::requiredString(o, "bankName");
    config.preventUpdatePopup = jsonread::optionalBool(o, "preventUpdatePopup");
    if (const Json* list = jsonread::optionalArray(o, "ssoConfigs")) config.ssoConfigs = readSsoConfigs(*list);
    return config;
}

QString ProVaultConfig::toString() const {
    return TextForm(QStringLiteral("ProVaultConfig"))
        .field("bankName", bankName)
        .field("preventUpdatePopup", preventUpdatePopup)
        .raw("ssoConfigs", ssoConfigs ? ssoListForm(*ssoConfigs) : QStringLiteral("null"))
        .str();
}

std::size_t std::hash<ProVaultConfig>::operator()(const ProVaultConfig& c) const {
    std::size_t seed = 0x9c0f;
    hashMix(seed, hashOf(c.bankName));
    hashMix(seed, hashOf(c.preventUpdatePopup));
    if (c.ssoConfigs) {
        // A sum does not depend on the order of the providers.
        std::size_t sum = 0;
        for (const auto& s : *c.ssoConfigs) sum += std::hash<SSOConfig>{}(s);
        hashMix(seed, sum ^ c.ssoConfigs->size());
    } else {
        // An absent list mixes in this marker, whereas an empty one mixes in 0 (sum 0, size 0), as
        // operator== holds them unequal.
        hashMix(seed, 0x2b2b);
    }
    return seed;
}

ProConfigResponse ProConfigResponse::fromJson(const Json& map) {
    const Json& o = jsonread::object(map);
    ProConfigResponse response;
    response.bankName = jsonread::requiredString(o, "bankName");
    response.newUrl = jsonread::optionalString(o, "newUrl");
    // An absent or empty newUrl skips the address check; any other address that is refused fails
    // the whole read.
    if (response.newUrl && !response.newUrl->isEmpty() && !isAcceptableServerAddress(*response.newUrl))
        throw JsonFormatError("newUrl", "server address must use https");
    response.preventUpdatePopup = jsonread::optionalBool(o, "preventUpdatePopup").value_or(false);
    if (const Json* list = jsonread::optionalArray(o, "ssoConfigs")) response.ssoConfigs = readSsoConfigs(*list);
    // One provider with a refused address rejects the whole response instead of being dropped from
    // the list.
    for (const auto& sso : response.ssoConfigs) {
        if (!isAcceptableServerAddress(sso.openidConfigurationUrl))
            throw JsonFormatError("openid_configuration_url", "server address must use https");
    }
    return response;
}

QString ProConfigResponse::toString() const {
    return TextForm(QStringLiteral("ProConfigResponse"))
        .field("newUrl", newUrl)
        .field("bankName", bankName)
        .field("preventUpdatePopup", preventUpdatePopup)
        .raw("ssoConfigs", ssoListForm(ssoConfigs))
        .str();
}

// newUrl takes no part. A stored config without preventUpdatePopup does not match a response
// holding false, since an empty optional never equals a value, and one without ssoConfigs does not
// match even an empty list.
bool ProVaultConfigIsEqual::isEqual(const ProVaultConfig& stored, const ProConfigResponse& response) {
    return stored.bankName == response.bankName && stored.preventUpdatePopup == response.preventUpdatePopup &&
           stored.ssoConfigs && sameSsoConfigs(*stored.ssoConfigs, response.ssoConfigs);
}
