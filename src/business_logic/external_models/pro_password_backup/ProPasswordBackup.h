#pragma once

// The master password sealed to one device's password-backup public key, and
// that device's identifier. JSON: {"encryptedPassword", "deviceId"}.

#include "business_logic/services/foundation/Json.h"

#include <QString>

struct ProPasswordBackup {
    QString encryptedPassword;
    QString deviceId;

    bool operator==(const ProPasswordBackup&) const = default;

    Json toJson() const;
    // The sealed password shows as "***".
    QString toString() const;
};
