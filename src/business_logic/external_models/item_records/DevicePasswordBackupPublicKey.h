#pragma once

// The public key under which a device's master-password backup is made in a Pro vault.

#include "business_logic/external_models/item_records/ItemRecordJson.h"

struct DevicePasswordBackupPublicKey {
    QString deviceId;
    QString publicKey;

    static DevicePasswordBackupPublicKey fromJson(const Json& json);
    Json toJson() const;
    bool operator==(const DevicePasswordBackupPublicKey&) const = default;
    std::size_t hash() const { return itemrecord::hashRecord("DevicePasswordBackupPublicKey", deviceId, publicKey); }
    QString toString() const;
};

template <>
struct std::hash<DevicePasswordBackupPublicKey> {
    std::size_t operator()(const DevicePasswordBackupPublicKey& r) const { return r.hash(); }
};
