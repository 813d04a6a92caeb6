/*
 * Tallies a vault's internet accounts by strength, colour, reuse and missing password, and turns
 * such a tally into JSON, a hash or a readable text. The counting walks the accounts once: one
 * without a password is counted and left, the others are looked up in the occurrence table, rated,
 * and put into one strength count and at most one colour count. Strong, medium, weak and no
 * password therefore add up to nbAccounts, while the three colours may add up to less.
 */
#include "business_logic/external_models/vault_stats/VaultStats.h"

#include "business_logic/services/password_strength/PasswordStrength.h"

// The key texts are written out by hand, so a count added to the struct also needs a line here, in
// hash() and in toString(); the defaulted operator== takes it in by itself.
Json VaultStats::toMap() const
{
    Json map = Json::object();
    map["nbAccounts"] = nbAccounts;
    map["nbCodes"] = nbCodes;
    map["nbAccountsStrong"] = nbAccountsStrong;
    map["nbAccountsMedium"] = nbAccountsMedium;
    map["nbAccountsWeak"] = nbAccountsWeak;
    map["nbAccountsWithDuplicatedPassword"] = nbAccountsWithDuplicatedPassword;
    map["nbAccountsWithNoPassword"] = nbAccountsWithNoPassword;
    map["nbAccountsRed"] = nbAccountsRed;
    map["nbAccountsOrange"] = nbAccountsOrange;
    map["nbAccountsGreen"] = nbAccountsGreen;
    return map;
}

std::size_t VaultStats::hash() const
{
    std::size_t seed = std::hash<std::string_view>{}("VaultStats");
    // The running seed takes part in each step, so the order of the list matters. The ten values
    // are the ones operator== compares, which keeps equal statistics at equal hashes.
    for (const std::int64_t value :
         {nbAccounts, nbCodes, nbAccountsStrong, nbAccountsMedium, nbAccountsWeak, nbAccountsWithDuplicatedPassword,
          nbAccountsWithNoPassword, nbAccountsRed, nbAccountsOrange, nbAccountsGreen})
        seed ^= std::hash<std::int64_t>{}(value) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    return seed;
}

QString VaultStats::toString() const
{
    const auto n = [](std::int64_t value) { return QString::number(value); };
    return QStringLiteral("VaultStats(nbAccounts: ") + n(nbAccounts) + QStringLiteral(", nbCodes: ") + n(nbCodes) +
           QStringLiteral(", nbAccountsStrong: ") + n(nbAccountsStrong) + QStringLiteral(", nbAccountsMedium: ") +
           n(nbAccountsMedium) + QStringLiteral(", nbAccountsWeak: ") + n(nbAccountsWeak) +
           QStringLiteral(", nbAccountsWithDuplicatedPassword: ") + n(nbAccountsWithDuplicatedPassword) +
           QStringLiteral(", nbAccountsWithNoPassword: ") + n(nbAccountsWithNoPassword) +
           QStringLiteral(", nbAccountsRed: ") + n(nbAccountsRed) + QStringLiteral(", nbAccountsOrange: ") +
           n(nbAccountsOrange) + QStringLiteral(", nbAccountsGreen: ") + n(nbAccountsGreen) + u')';
}

VaultStats computeVaultStats(const std::vector<InternetAccountDTO>& accounts, std::int64_t nbCodes,
                             const PasswordOccurrences& passwordOccurrences, const QString& vaultKey)
{
    return computeVaultStats(accounts, nbCodes, passwordOccurrences, AccountPasswordRater::shared(), vaultKey);
}

VaultStats computeVaultStats(const std::vector<InternetAccountDTO>& accounts, std::int64_t nbCodes,
                             const PasswordOccurrences& passwordOccurrences, const AccountPasswordRater& rater,
                             const QString& vaultKey)
{
    VaultStats stats;
    stats.nbAccounts = static_cast<std::int64_t>(accounts.size());
    stats.nbCodes = nbCodes;
    // One run spans the whole loop and is handed to each rate() call; an empty vault opens it too,
    // with a size of 0.
    PasswordRatingCache::VaultRun run(rater.cache(), vaultKey, accounts.size());
    for (const InternetAccountDTO& account : accounts) {
        if (!account.hasPassword()) {
            ++stats.nbAccountsWithNoPassword;
            continue;
        }
        // For a password shared by three accounts the table gives 3: each of the three adds one to
        // the duplicate count, and the rater receives 2, the number of other accounts. A password
        // absent from the table gives 1, hence 0 others.
        const std::int64_t occurrences = passwordOccurrences.value(account.password, 1);
        if (occurrences > 1) ++stats.nbAccountsWithDuplicatedPassword;
        // The strength does not depend on the duplicate count, so one rating
        // gives both the strength and the colour.
        const DetailedStrength rating = rater.rate(account, occurrences - 1, run);
        switch (rating.entropicStrength) {
        case EntropicStrength::strong: ++stats.nbAccountsStrong; break;
        case EntropicStrength::medium: ++stats.nbAccountsMedium; break;
        case EntropicStrength::weak: ++stats.nbAccountsWeak; break;
        case EntropicStrength::unknown: ++stats.nbAccountsWithNoPassword; break;
        }
        switch (rating.aggStrength) {
        case AggStrength::red: ++stats.nbAccountsRed; break;
        case AggStrength::orange: ++stats.nbAccountsOrange; break;
        case AggStrength::green: ++stats.nbAccountsGreen; break;
        case AggStrength::unknown: break;
        }
    }
    return stats;
}
