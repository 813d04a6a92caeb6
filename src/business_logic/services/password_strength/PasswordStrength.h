#pragma once

// Rating of an account's password: weak, medium or strong from the strength
// estimator's guess count, and a red / orange / green colour that also counts
// the other accounts reusing the same password.
//
// The estimator is the costly part, so its verdicts are kept in a
// PasswordRatingCache keyed by everything it depends on: statistics over
// thousands of accounts, computed at every upload, only estimate the
// passwords that changed. Passwords of 50 characters or more, and empty ones,
// are rated strong without the estimator.

#include "business_logic/external_models/item_records/InternetAccountDTO.h"
#include "business_logic/password_strength/Zxcvbn.h"
#include "business_logic/services/password_strength/PasswordRatingCache.h"
#include "business_logic/services/password_strength/Strength.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

class InternetAccountState;

// Passwords at least this long (UTF-16 code units) are not estimated.
inline constexpr qsizetype maxEstimatedPasswordLength = 49;

// The user inputs of an account's estimate, in order: the host of each URL as
// the tolerant URL parser reads it, the name (even when empty), then the login
// up to its first "@" when the login is not empty.
QStringList accountPasswordUserInputs(const QStringList& urls, const QString& name, const QString& login);

// Rounds half away from zero; 13 and above is strong, 7 and below weak.
EntropicStrength entropicStrengthFromGuessesLog10(double guessesLog10);

// The colour of a password without a duplicate count (the master-password
// gauge): weak is red, medium orange, strong green. Never unknown.
AggStrength stregnthFromGuessesLog10(double guessesLog10);

// red when more than 2 duplicates or weak; else orange when any duplicate or
// medium; else green. unknown stays unknown.
AggStrength aggregateStrength(EntropicStrength entropic, std::int64_t duplicateCount);

// Rates accounts with one estimator and one cache. Safe to use from several
// threads when its estimator is.
class AccountPasswordRater {
public:
    // Returns the base-10 logarithm of the guess count of a password.
    using Estimator = std::function<double(const QString& password, const QStringList& userInputs)>;

    // The default estimator is the strength estimator with its built-in data.
    explicit AccountPasswordRater(PasswordRatingCache& cache, Estimator estimator = {});

    // The rater behind the free functions, on the shared cache.
    static AccountPasswordRater& shared();

    // Never throws: a failure is reported under "_getAccountPasswordStrength"
    // and gives DetailedStrength::failure(). A negative duplicate count counts as 0.
    DetailedStrength rate(const QString& password, const QStringList& urls, const QString& name,
                          const QString& login, std::optional<std::int64_t> duplicateCount = std::nullopt) const;
    // The same for an account within a statistics run over its vault: the
    // rating is kept for the vault as long as the account is in it.
    DetailedStrength rate(const InternetAccountDTO& account, std::optional<std::int64_t> duplicateCount,
                          PasswordRatingCache::VaultRun& run) const;
    // The same for an account of the vault's tree (its password, URLs, name and login).
    DetailedStrength rate(const InternetAccountState& account, std::optional<std::int64_t> duplicateCount,
                          PasswordRatingCache::VaultRun& run) const;

    // The key under which the rating of an account of the vault's tree is
    // kept; none for a password rated without the estimator (or when it could
    // not be computed). It depends only on the account's fields, so a caller
    // rating the same account object again may keep it for the next form.
    std::optional<PasswordRatingCache::Key> ratingKey(const InternetAccountState& account) const;
    // rate(account, duplicateCount, run) with the key ratingKey gave for that
    // account (none: computed here).
    DetailedStrength rate(const InternetAccountState& account, const std::optional<PasswordRatingCache::Key>& key,
                          std::optional<std::int64_t> duplicateCount, PasswordRatingCache::VaultRun& run) const;

    // The rating of a password of that strength with that duplicate count (the
    // last step of rate(); a negative count counts as 0).
    static DetailedStrength ratingOf(EntropicStrength entropic, std::optional<std::int64_t> duplicateCount);

    PasswordRatingCache& cache() const { return m_cache; }

private:
    DetailedStrength rateWith(const QString& password, const QStringList& urls, const QString& name,
                              const QString& login, std::optional<std::int64_t> duplicateCount,
                              PasswordRatingCache::VaultRun* run) const;
    // key: the key of these fields when the caller has it.
    EntropicStrength entropicStrength(const QString& password, const QStringList& urls, const QString& name,
                                      const QString& login, PasswordRatingCache::VaultRun* run,
                                      const PasswordRatingCache::Key* key = nullptr) const;
    static bool isEstimated(const QString& password);

    PasswordRatingCache& m_cache;
    Estimator m_estimator;
    int m_referenceYear;
};

// The account rating on the shared rater. Each call runs the estimator at most
// once, and not at all for a password already rated with the same inputs.
DetailedStrength getAccountPasswordStrength(const QString& password, const QStringList& urls, const QString& name,
                                            const QString& login,
                                            std::optional<std::int64_t> duplicateCount = std::nullopt);

// The same for an account of the vault's tree: its password, URLs, name and
// login (a rating the state already holds is not used).
DetailedStrength getAccountStatePasswordStrength(const InternetAccountState& account,
                                                 std::optional<std::int64_t> duplicateCount = std::nullopt,
                                                 const AccountPasswordRater& rater = AccountPasswordRater::shared());

// The same for an account record: its password, URLs, name and login.
DetailedStrength getAccountDTOPasswordStrength(const InternetAccountDTO& account,
                                               std::optional<std::int64_t> duplicateCount = std::nullopt);
DetailedStrength getAccountDTOPasswordStrength(const InternetAccountDTO& account,
                                               std::optional<std::int64_t> duplicateCount,
                                               const AccountPasswordRater& rater);
