#pragma once

// What is known of a vault while it is locked, with nothing secret in it. The
// index names the vault everywhere else (files, settings keys, orchestrators)
// and is unique among all vaults of the machine.

#include "business_logic/external_models/device_metadata/ProVaultDeviceMetadata.h"
#include "business_logic/external_models/pro_vault_config/ProVaultConfig.h"
#include "business_logic/services/foundation/Json.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>

struct PersoVaultPublicDescription {
    int64_t index = 0;
    QString name;

    bool operator==(const PersoVaultPublicDescription&) const = default;

    // {"index", "name"}.
    Json toMap() const;
    // "index" a JSON integer (3.0 is refused), "name" a text.
    static PersoVaultPublicDescription fromJson(const Json& map);
    QString toString() const;
};

class ProVaultPublicDescription {
public:
    // The e-mail address is held in lower case.
    ProVaultPublicDescription(int64_t index, QString deviceId, const QString& email, ProVaultConfig config,
                              QString serverUrl, ProVaultDeviceMetadata deviceMetadata);

    int64_t index() const { return m_index; }
    const QString& deviceId() const { return m_deviceId; }
    const QString& email() const { return m_email; }
    const ProVaultConfig& config() const { return m_config; }
    const QString& serverUrl() const { return m_serverUrl; }
    const ProVaultDeviceMetadata& deviceMetadata() const { return m_deviceMetadata; }

    bool operator==(const ProVaultPublicDescription&) const = default;

    // A copy with the given fields replaced; index and deviceId never change.
    // A new e-mail address is lower-cased.
    ProVaultPublicDescription copyWith(std::optional<ProVaultConfig> config = std::nullopt,
                                       std::optional<ProVaultDeviceMetadata> deviceMetadata = std::nullopt,
                                       std::optional<QString> email = std::nullopt,
                                       std::optional<QString> serverUrl = std::nullopt) const;

    // {"index", "deviceId", "email", "config", "serverUrl", "deviceMetadata"}.
    Json toMap() const;
    // "index" any JSON number, cut toward zero; the other keys required.
    static ProVaultPublicDescription fromJson(const Json& map);
    QString toString() const;

private:
    int64_t m_index;
    QString m_deviceId;
    QString m_email;
    ProVaultConfig m_config;
    QString m_serverUrl;
    ProVaultDeviceMetadata m_deviceMetadata;
};

// One of the two kinds; code tells them apart by the alternative held.
using VaultPublicDescription = std::variant<PersoVaultPublicDescription, ProVaultPublicDescription>;

int64_t vaultIndexOf(const VaultPublicDescription& description);

template <>
struct std::hash<PersoVaultPublicDescription> {
    std::size_t operator()(const PersoVaultPublicDescription& d) const;
};

template <>
struct std::hash<ProVaultPublicDescription> {
    std::size_t operator()(const ProVaultPublicDescription& d) const;
};
