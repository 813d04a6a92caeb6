#pragma once

// Another user's Shamir recovery request that this user, as a shareholder, may
// approve, and the server's list of them. Every key is required.

#include "business_logic/services/foundation/DateTimeValue.h"
#include "business_logic/services/foundation/Json.h"

#include <QString>

#include <cstdint>
#include <vector>

struct ShamirRecoveryToApprove {
    int64_t userVaultId = 0;
    QString email;
    QString deviceName;
    QString osFamily;
    QString deviceType;
    QString recoveryPublicKey;
    QString bankName;
    int64_t shamirConfigId = 0;
    std::vector<QString> closedShares;
    DateTimeValue requestedAt;
    DateTimeValue expiryDate;

    bool operator==(const ShamirRecoveryToApprove&) const = default;

    static ShamirRecoveryToApprove fromJsonMap(const Json& map);
    // The shares are sealed, yet they are shown as "***".
    QString toString() const;
};

struct ShamirRecoveryToApproveResponse {
    bool isShamirTrustedPerson = false;
    std::vector<ShamirRecoveryToApprove> pendingRecoveryRequests;

    bool operator==(const ShamirRecoveryToApproveResponse&) const = default;

    static ShamirRecoveryToApproveResponse fromJsonMap(const Json& map);
};
