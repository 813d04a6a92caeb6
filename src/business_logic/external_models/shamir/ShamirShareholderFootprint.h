#pragma once

// One shareholder as the signed description of a Shamir configuration names it.
// JSON: {"vaultId", "vaultBankPublicId", "vaultSigningPubKey", "nbShares"}, all required.

#include "business_logic/external_models/record_hash/RecordHash.h"
#include "business_logic/services/foundation/Json.h"

#include <QString>

#include <cstdint>

struct ShamirShareholderFootprint {
    int64_t vaultId = 0;
    QString vaultBankPublicId;
    QString vaultSigningPubKey;
    int64_t nbShares = 0;

    bool operator==(const ShamirShareholderFootprint&) const = default;

    static ShamirShareholderFootprint fromMap(const Json& map);
    Json toMap() const;
    QString toString() const;
};

template <>
struct std::hash<ShamirShareholderFootprint> {
    std::size_t operator()(const ShamirShareholderFootprint& f) const {
        return recordhash::combine(f.vaultId, f.vaultBankPublicId, f.vaultSigningPubKey, f.nbShares);
    }
};
