#pragma once

// What a Pro vault keeps on this device to open without its server: the last
// encrypted vault data it saw (with the password challenge and its response
// masked), the shared vaults as the server gave them, the server's version
// stamp of that data and the company's export permission at that time.
//
// JSON form: {"encryptedDataWithoutChallenge", "sharedVaults",
// "lastUpdatedAt", "allowedToExport"}, in that order. Reading is strict: the
// four keys are required with exactly these JSON types (JsonTypeError naming
// the key, never the value).

#include "business_logic/external_models/raw_pro_shared_vault_content/ProSharedVaultRemoteData.h"

#include <QString>

#include <vector>

struct RawProVaultOfflineCacheContent {
    QString encryptedDataWithoutChallenge;
    std::vector<ProSharedVaultRemoteData> sharedVaults;
    QString lastUpdatedAt;
    bool allowedToExport = false;

    bool operator==(const RawProVaultOfflineCacheContent&) const = default;

    Json toJson() const;
    // Compact JSON text of toJson().
    QString toJsonString() const;
    static RawProVaultOfflineCacheContent fromJson(const Json& json);
    // JsonFormatError when the text is not JSON; then as fromJson.
    static RawProVaultOfflineCacheContent fromJsonString(const QString& text);

    // Counts and stamp only: no encrypted text.
    QString toString() const;
};
