#pragma once

// One shareholder's approval or refusal of a Shamir configuration change.
// JSON: {"holderVaultId", "signedAt", "approved", "signature"}, all required;
// "signedAt" read as an ISO-8601 text (kept as received too, since the
// signature covers that text), written as integer milliseconds.

#include "business_logic/services/foundation/DateTimeValue.h"
#include "business_logic/services/foundation/Json.h"

#include <QString>

#include <cstdint>

struct ShamirChangeSignature {
    int64_t holderVaultId = 0;
    DateTimeValue signedAt;
    // "signedAt" exactly as received (empty for a signature made here).
    QString signedAtText;
    bool approved = false;
    QString signature;

    bool operator==(const ShamirChangeSignature&) const = default;

    static ShamirChangeSignature fromMap(const Json& map);
    Json toMap() const;
    QString toString() const;
};
