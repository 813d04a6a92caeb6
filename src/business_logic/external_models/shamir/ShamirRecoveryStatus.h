#pragma once

// The state of the user's own Shamir recovery, a closed family:
// RecoveryNotAvailable ("not_setup"), RecoveryNotStarted
// ("no_pending_recovery_request", also after a recovery ended), MissingShares
// ("pending" or "refused") and RecoveryReady ("ready").

#include "business_logic/services/foundation/DateTimeValue.h"
#include "business_logic/services/foundation/Json.h"

#include <QString>

#include <optional>
#include <variant>
#include <vector>

struct RecoveryNotAvailable {
    bool operator==(const RecoveryNotAvailable&) const = default;
};

struct RecoveryNotStarted {
    bool operator==(const RecoveryNotStarted&) const = default;
};

// What a started recovery shows: the support address, when it was asked, when
// it expires and whether a shareholder refused it. Dates are read leniently:
// absent, null or unreadable texts give none.
struct ShamirRecoveryStatusCommonInfo {
    std::optional<QString> supportEmail;
    std::optional<DateTimeValue> createdAt;
    std::optional<DateTimeValue> expiryDate;
    bool isRefused = false;

    bool operator==(const ShamirRecoveryStatusCommonInfo&) const = default;

    // True exactly when the expiry date is present and before `now`.
    bool isExpiredAt(const DateTimeValue& now) const { return expiryDate && expiryDate->isBefore(now); }
    bool isExpired() const { return isExpiredAt(DateTimeValue::nowUtc()); }

    static std::optional<QString> supportEmailFromJson(const Json& map);
    static std::optional<DateTimeValue> createdAtFromJson(const Json& map);
    static std::optional<DateTimeValue> expiryDateFromJson(const Json& map);
};

struct MissingShares : ShamirRecoveryStatusCommonInfo {
    bool operator==(const MissingShares&) const = default;

    // "status" required; isRefused exactly when it is "refused".
    static MissingShares fromJson(const Json& map);
    QString toString() const;
};

struct RecoveryReady : ShamirRecoveryStatusCommonInfo {
    // The shares opened for this recovery: secret, never in the text form.
    std::vector<QString> openShares;

    bool operator==(const RecoveryReady&) const = default;

    // "openShares" required (texts only); isRefused false.
    static RecoveryReady fromJson(const Json& map);
    QString toString() const;
};

using ShamirRecoveryStatus = std::variant<RecoveryNotAvailable, RecoveryNotStarted, MissingShares, RecoveryReady>;
