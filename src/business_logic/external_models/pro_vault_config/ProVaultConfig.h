#pragma once

// The configuration a Pro server sends about itself, as stored with the vault,
// and the server's answer to the configuration request.

#include "business_logic/external_models/sso_config/SSOConfig.h"
#include "business_logic/services/foundation/Json.h"

#include <QString>

#include <cstddef>
#include <optional>
#include <vector>

struct ProConfigResponse;

struct ProVaultConfig {
    QString bankName;
    // Absent counts as false where it is read, but stays absent here.
    std::optional<bool> preventUpdatePopup;
    std::optional<std::vector<SSOConfig>> ssoConfigs;

    // bankName equal, preventUpdatePopup equal (absent equals only absent),
    // ssoConfigs equal as multisets (absent equals only absent).
    bool operator==(const ProVaultConfig& other) const;

    // {"bankName", "preventUpdatePopup", "ssoConfigs"}, absent values as null.
    Json toMap() const;
    // "bankName" required text; "preventUpdatePopup" boolean, null or absent;
    // "ssoConfigs" array of SSOConfig objects, null or absent.
    static ProVaultConfig fromJson(const Json& map);
    QString toString() const;
};

template <>
struct std::hash<ProVaultConfig> {
    // Independent of the order of ssoConfigs.
    std::size_t operator()(const ProVaultConfig& c) const;
};

// The answer of a Pro server to the configuration request (read only).
struct ProConfigResponse {
    // A new address of the server when it has moved; when present and not
    // empty it is an https address (http only for a loopback host).
    std::optional<QString> newUrl;
    QString bankName;
    bool preventUpdatePopup = false;
    std::vector<SSOConfig> ssoConfigs;

    bool operator==(const ProConfigResponse&) const = default;

    // "bankName" required text; "newUrl" optional text; "preventUpdatePopup"
    // optional boolean (absent or null: false); "ssoConfigs" optional array of
    // SSOConfig objects (absent or null: empty). A server-chosen address
    // ("newUrl" when not empty, any "openid_configuration_url") that is not
    // https, or http on a loopback host, raises JsonFormatError naming the key.
    static ProConfigResponse fromJson(const Json& map);
    QString toString() const;
};

namespace ProVaultConfigIsEqual {
// True exactly when the bank names are equal, the stored preventUpdatePopup is
// present and equals the answer's, and the stored ssoConfigs are present and
// hold the answer's providers the same number of times, in any order.
bool isEqual(const ProVaultConfig& stored, const ProConfigResponse& response);
}  // namespace ProVaultConfigIsEqual

// Same providers the same number of times, in any order.
bool sameSsoConfigs(const std::vector<SSOConfig>& a, const std::vector<SSOConfig>& b);
