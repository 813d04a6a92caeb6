#pragma once

// The signed description of one Shamir configuration, and the values the
// approval screens derive from it.
// JSON: {"configId", "configName", "bankPublicId", "createdAt", "minShares",
// "supportEmail", "creatorEmail", "shareholders"}, all required. "createdAt"
// is read as an ISO-8601 text and written as integer milliseconds since the
// epoch (rounded down).

#include "business_logic/external_models/shamir/ShamirShareholderFootprint.h"
#include "business_logic/services/foundation/DateTimeValue.h"

#include <vector>

enum class ShamirConfigSecurity { none, low, good, verygood, extreme };
enum class ShamirConfigResilience { none, low, good, verygood };

// "ShamirConfigSecurity.good", "ShamirConfigResilience.low".
QString toString(ShamirConfigSecurity value);
QString toString(ShamirConfigResilience value);

struct ShamirConfigFootprint {
    int64_t configId = 0;
    QString configName;
    QString bankPublicId;
    DateTimeValue createdAt;
    int64_t minShares = 0;
    QString supportEmail;
    QString creatorEmail;
    std::vector<ShamirShareholderFootprint> shareholders;

    // Every field, shareholders element by element in order; dates by instant
    // and by being UTC or local.
    bool operator==(const ShamirConfigFootprint&) const = default;

    static ShamirConfigFootprint fromMap(const Json& map);
    Json toMap() const;
    QString toString() const;

    // Number of shareholders minus the shares needed; negative when fewer
    // shareholders than shares are needed.
    int64_t margin() const;
    // From the margin: 0 or below none, 1 low, 2 good, 3 or more verygood.
    ShamirConfigResilience resilience() const;
    // From the shares needed: 1 or below none, 2 low, 3 good, 4 verygood, 5 or more extreme.
    ShamirConfigSecurity security() const;
};

template <>
struct std::hash<ShamirConfigFootprint> {
    std::size_t operator()(const ShamirConfigFootprint& f) const {
        return recordhash::combine(f.configId, f.configName, f.bankPublicId, f.createdAt, f.minShares,
                                   f.supportEmail, f.creatorEmail, f.shareholders);
    }
};

// Shamir records write their dates as integer milliseconds since the epoch,
// rounded toward minus infinity.
inline Json shamirDateToJson(const DateTimeValue& date) { return date.millisecondsSinceEpoch(); }
