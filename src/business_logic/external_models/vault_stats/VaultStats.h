#pragma once

// Counts about the internet accounts and secure codes of a Pro vault or Pro
// shared vault, sent as "vaultStats" with every upload of its content. They
// carry no password and no element identifier.

#include "business_logic/external_models/item_records/InternetAccountDTO.h"
#include "business_logic/services/foundation/Json.h"

#include <QHash>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class AccountPasswordRater;

struct VaultStats {
    std::int64_t nbAccounts = 0;
    std::int64_t nbCodes = 0;
    std::int64_t nbAccountsStrong = 0;
    std::int64_t nbAccountsMedium = 0;
    std::int64_t nbAccountsWeak = 0;
    std::int64_t nbAccountsWithDuplicatedPassword = 0;
    // Accounts with an empty password, plus accounts whose rating failed.
    std::int64_t nbAccountsWithNoPassword = 0;
    std::int64_t nbAccountsRed = 0;
    std::int64_t nbAccountsOrange = 0;
    std::int64_t nbAccountsGreen = 0;

    // The ten keys, in this order, always all present.
    Json toMap() const;

    bool operator==(const VaultStats&) const = default;
    std::size_t hash() const;
    QString toString() const;
};

template <>
struct std::hash<VaultStats> {
    std::size_t operator()(const VaultStats& value) const { return value.hash(); }
};

// Password text -> number of accounts using it; a password without an entry
// counts as used once.
using PasswordOccurrences = QHash<QString, std::int64_t>;

// The statistics of a vault's accounts. Each account with a password is rated
// once (its strength and, with its duplicate count, its colour); the ratings
// are kept for the vault named vaultKey (any text identifying it, such as its
// server identifier), so that accounts unchanged since the vault's previous
// statistics are not estimated again, however many accounts the vault has.
// Never fails: a failed rating is reported and counts as "no password".
VaultStats computeVaultStats(const std::vector<InternetAccountDTO>& accounts, std::int64_t nbCodes,
                             const PasswordOccurrences& passwordOccurrences, const QString& vaultKey);
// The same with a given rater (tests, benchmarks).
VaultStats computeVaultStats(const std::vector<InternetAccountDTO>& accounts, std::int64_t nbCodes,
                             const PasswordOccurrences& passwordOccurrences, const AccountPasswordRater& rater,
                             const QString& vaultKey);
