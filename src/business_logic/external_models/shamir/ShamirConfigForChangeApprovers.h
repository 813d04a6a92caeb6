#pragma once

// One configuration of a change history, as a shareholder asked to approve the
// change sees it. Reads "shareholderEmails" (object: decimal vault id -> e-mail),
// "id", "creatorEmail", "createdAt" and "change" (a JSON text, kept as received
// and decoded); "name", "minShares", "supportEmail" and "changeSignatures" are
// checked but not held.

#include "business_logic/external_models/shamir/ShamirChange.h"

#include <cstdint>
#include <map>

struct ShamirConfigForChangeApprovers {
    std::map<int64_t, QString> shareholderEmails;
    int64_t id = 0;
    QString creatorEmail;
    DateTimeValue createdAt;
    QString rawChange;
    ShamirChange change;

    bool operator==(const ShamirConfigForChangeApprovers&) const = default;

    // A "shareholderEmails" key that is not a decimal integer, or an e-mail
    // that is not a text, fails the read.
    static ShamirConfigForChangeApprovers fromMap(const Json& map);
    QString toString() const;
};
