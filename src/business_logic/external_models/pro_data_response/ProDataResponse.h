#pragma once

// The Pro server's answer to a request for the vault's data: the vault content
// encrypted with the master password, the shared vaults the user can reach and
// the company's rules for this vault.

#include "business_logic/external_models/raw_pro_shared_vault_content/ProSharedVaultRemoteData.h"
#include "business_logic/services/foundation/Json.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

struct ProDataResponse {
    QString encryptedData;
    // The server's stamp of the data's last change, kept as the text given.
    QString lastUpdatedAt;
    std::vector<ProSharedVaultRemoteData> sharedVaults;
    bool allowedToExport = false;
    bool allowedOffline = false;
    std::optional<int64_t> defaultAutolockDelay; // seconds
    std::optional<int64_t> maxAutolockDelay;     // seconds
    bool needsPasswordBackup = false;

    bool operator==(const ProDataResponse&) const = default;

    // Strict: a missing or mistyped required key, a mistyped optional one or a
    // malformed shared vault fails the read with JsonTypeError naming the key.
    static ProDataResponse fromMap(const Json& map);
    // The keys in reading order; absent delays are left out.
    Json toJson() const;
    // The encrypted data is left out.
    QString toString() const;
};
