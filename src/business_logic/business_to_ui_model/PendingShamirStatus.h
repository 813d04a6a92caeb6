#pragma once

// One line of the summary of Shamir recovery requests under way: a Pro vault
// whose recovery misses shares (pending or refused) or is ready.

#include "business_logic/external_models/shamir/ShamirRecoveryStatus.h"
#include "business_logic/services/foundation/DateTimeValue.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

struct PendingShamirStatus {
    // The vault's status as its orchestrator holds it: a MissingShares or a RecoveryReady.
    std::shared_ptr<const ShamirRecoveryStatus> status;
    // When that status was fetched (none only if the orchestrator kept no date).
    std::optional<DateTimeValue> fetchedAt;
    int64_t vaultIndex = 0;
    // The Pro configuration's bank name and the user's e-mail address.
    std::array<QString, 2> vaultNameParts;

    bool operator==(const PendingShamirStatus&) const = default;

    bool isReady() const { return status && std::holds_alternative<RecoveryReady>(*status); }
    // The status's common part (support address, dates, refusal).
    const ShamirRecoveryStatusCommonInfo& commonInfo() const;
    // Shares opened for the recovery never show.
    QString toString() const;
};
