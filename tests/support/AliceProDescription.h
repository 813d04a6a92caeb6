#pragma once

// The description of Alice's Pro vault on a given server, with the device id
// and e-mail address of the fake Pro server's default account.

#include "business_logic/external_models/vault_public_description/VaultPublicDescription.h"

#include <QString>

#include <cstdint>

namespace testsupport {

inline ProVaultPublicDescription aliceProDescription(int64_t vaultIndex, const QString& serverUrl,
                                                     const QString& deviceName = QStringLiteral("Alice's laptop")) {
    ProVaultConfig config;
    config.bankName = QStringLiteral("Company");
    ProVaultDeviceMetadata metadata;
    metadata.deviceName = deviceName;
    metadata.osNameAndVersion = QStringLiteral("Debian 12");
    metadata.appVersion = QStringLiteral("1.0.0");
    return ProVaultPublicDescription(vaultIndex, QStringLiteral("device-alice-1"),
                                     QStringLiteral("alice@company.example"), config, serverUrl, metadata);
}

}  // namespace testsupport
