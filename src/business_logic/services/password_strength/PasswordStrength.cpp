/*
 * Turns a password and its account's fields into a strength and a colour. The raw fields give a
 * cache key, which leads to a cached strength or, on a miss, to the estimator, whose logarithm is
 * rounded into a strength and then stored. The duplicate count joins after that step, so a changed
 * count recolours an account without a new estimate.
 */
#include "business_logic/services/password_strength/PasswordStrength.h"

#include "business_logic/business_to_ui_model/InternetAccountState.h"
#include "business_logic/services/SafeUri.h"
#include "business_logic/services/foundation/ErrorReporter.h"

#include <algorithm>
#include <cmath>

namespace {

// Used in place of an estimate when the estimator is skipped. It must round above 12 to give
// strong, and 100 stays well clear of that limit.
constexpr double unestimatedGuessesLog10 = 100;

} // namespace

// The cache key is made from these same raw fields, so an input drawn from another field would
// have to join the key too, or stale ratings would be found.
QStringList accountPasswordUserInputs(const QStringList& urls, const QString& name, const QString& login)
{
    QStringList inputs;
    inputs.reserve(urls.size() + 2);
    for (const QString& url : urls) inputs << parseUnsafeUri(url).host();
    inputs << name;
    if (!login.isEmpty()) {
        const qsizetype at = login.indexOf(u'@');
        // With "ann@home" the "@" is at 3 and "ann" is added; "ann" is added whole; "@ann" adds an
        // empty string.
        inputs << (at < 0 ? login : login.left(at));
    }
    return inputs;
}

EntropicStrength entropicStrengthFromGuessesLog10(double guessesLog10)
{
    const double rounded = std::round(guessesLog10); // halves away from zero
    // The rounded value is compared, so the real limits lie at the halves: 12.5 becomes 13 and is
    // strong, 12.4 becomes 12 and is medium, 7.5 becomes 8 and is medium, 7.4 becomes 7 and is
    // weak.
    if (rounded > 12) return EntropicStrength::strong;
    if (rounded < 8) return EntropicStrength::weak;
    return EntropicStrength::medium;
}

AggStrength stregnthFromGuessesLog10(double guessesLog10)
{
    switch (entropicStrengthFromGuessesLog10(guessesLog10)) {
    case EntropicStrength::weak: return AggStrength::red;
    case EntropicStrength::strong: return AggStrength::green;
    // The conversion above never returns unknown; it is listed so that the switch names each
    // enumerator.
    case EntropicStrength::medium:
    case EntropicStrength::unknown: break;
    }
    return AggStrength::orange;
}

AggStrength aggregateStrength(EntropicStrength entropic, std::int64_t duplicateCount)
{
    // Tested first so that an unknown strength never gets a colour from its duplicates. Red then
    // goes before orange: a strong password with 3 duplicates is red, with 1 or 2 orange, with 0
    // green, while a weak one is red at any count.
    if (entropic == EntropicStrength::unknown) return AggStrength::unknown;
    if (duplicateCount > 2 || entropic == EntropicStrength::weak) return AggStrength::red;
    if (duplicateCount > 0 || entropic == EntropicStrength::medium) return AggStrength::orange;
    return AggStrength::green;
}

// The cache is held by reference and must outlive the rater. The estimator is not part of the key,
// so raters sharing a cache need estimators that agree. The year is read once, which keeps one
// rater's keys stable over its life.
AccountPasswordRater::AccountPasswordRater(PasswordRatingCache& cache, Estimator estimator)
    : m_cache(cache), m_estimator(std::move(estimator)), m_referenceYear(EvaluationSettings::defaultReferenceYear())
{
    if (!m_estimator) {
        m_estimator = [settings = EvaluationSettings{}](const QString& password, const QStringList& userInputs) {
            return Zxcvbn::evaluateWith(password, userInputs, settings).guessesLog10;
        };
    }
}

AccountPasswordRater& AccountPasswordRater::shared()
{
    static AccountPasswordRater rater(PasswordRatingCache::shared());
    return rater;
}

// knownKey is used unchecked and must come from these same fields, or another account's rating
// would be returned or stored. If the estimator throws, nothing is stored and the next call tries
// again.
EntropicStrength AccountPasswordRater::entropicStrength(const QString& password, const QStringList& urls,
                                                        const QString& name, const QString& login,
                                                        PasswordRatingCache::VaultRun* run,
                                                        const PasswordRatingCache::Key* knownKey) const
{
    if (!isEstimated(password)) return entropicStrengthFromGuessesLog10(unestimatedGuessesLog10);

    // Keyed on the raw fields: a hit parses no address.
    const PasswordRatingCache::Key key =
        knownKey ? *knownKey : m_cache.keyFor(password, urls, name, login, m_referenceYear);
    // Going through the run also keeps a found entry for the vault; entries the run neither finds
    // nor inserts are dropped when it ends.
    if (const auto cached = run ? run->find(key) : m_cache.find(key)) return *cached;
    const QStringList userInputs = accountPasswordUserInputs(urls, name, login);
    const EntropicStrength strength = entropicStrengthFromGuessesLog10(m_estimator(password, userInputs));
    if (run) {
        run->insert(key, strength);
    } else {
        m_cache.insert(key, strength);
    }
    return strength;
}

bool AccountPasswordRater::isEstimated(const QString& password)
{
    // Lengths count UTF-16 code units: 49 is still estimated, 50 is not.
    return !password.isEmpty() && password.size() <= maxEstimatedPasswordLength;
}

std::optional<PasswordRatingCache::Key> AccountPasswordRater::ratingKey(const InternetAccountState& account) const
{
    if (!isEstimated(account.password())) return std::nullopt;
    try {
        return m_cache.keyFor(account.password(), account.urls(), account.name(), account.login(), m_referenceYear);
    } catch (...) {
        return std::nullopt; // the rating computes it again, and reports a failure
    }
}

DetailedStrength AccountPasswordRater::rate(const InternetAccountState& account,
                                            const std::optional<PasswordRatingCache::Key>& key,
                                            std::optional<std::int64_t> duplicateCount,
                                            PasswordRatingCache::VaultRun& run) const
{
    try {
        return ratingOf(entropicStrength(account.password(), account.urls(), account.name(), account.login(), &run,
                                         key ? &*key : nullptr),
                        duplicateCount);
    } catch (...) {
        reportCurrentException(QStringLiteral("_getAccountPasswordStrength"));
        return DetailedStrength::failure();
    }
}

DetailedStrength AccountPasswordRater::ratingOf(EntropicStrength entropic, std::optional<std::int64_t> duplicateCount)
{
    // An absent count and a negative one both become 0 before colouring, and that same value is
    // stored: -1 with a strong password gives green and a count of 0.
    const std::int64_t duplicates = std::max<std::int64_t>(duplicateCount.value_or(0), 0);
    return DetailedStrength{aggregateStrength(entropic, duplicates), duplicates, entropic};
}

DetailedStrength AccountPasswordRater::rateWith(const QString& password, const QStringList& urls, const QString& name,
                                                const QString& login, std::optional<std::int64_t> duplicateCount,
                                                PasswordRatingCache::VaultRun* run) const
{
    try {
        return ratingOf(entropicStrength(password, urls, name, login, run), duplicateCount);
    } catch (...) {
        reportCurrentException(QStringLiteral("_getAccountPasswordStrength"));
        return DetailedStrength::failure();
    }
}

DetailedStrength AccountPasswordRater::rate(const QString& password, const QStringList& urls, const QString& name,
                                            const QString& login, std::optional<std::int64_t> duplicateCount) const
{
    return rateWith(password, urls, name, login, duplicateCount, nullptr);
}

DetailedStrength AccountPasswordRater::rate(const InternetAccountDTO& account,
                                            std::optional<std::int64_t> duplicateCount,
                                            PasswordRatingCache::VaultRun& run) const
{
    return rateWith(account.password, account.urls, account.name, account.login, duplicateCount, &run);
}

DetailedStrength AccountPasswordRater::rate(const InternetAccountState& account,
                                            std::optional<std::int64_t> duplicateCount,
                                            PasswordRatingCache::VaultRun& run) const
{
    return rateWith(account.password(), account.urls(), account.name(), account.login(), duplicateCount, &run);
}

DetailedStrength getAccountPasswordStrength(const QString& password, const QStringList& urls, const QString& name,
                                            const QString& login, std::optional<std::int64_t> duplicateCount)
{
    return AccountPasswordRater::shared().rate(password, urls, name, login, duplicateCount);
}

DetailedStrength getAccountDTOPasswordStrength(const InternetAccountDTO& account,
                                               std::optional<std::int64_t> duplicateCount)
{
    return getAccountDTOPasswordStrength(account, duplicateCount, AccountPasswordRater::shared());
}

DetailedStrength getAccountDTOPasswordStrength(const InternetAccountDTO& account,
                                               std::optional<std::int64_t> duplicateCount,
                                               const AccountPasswordRater& rater)
{
    return rater.rate(account.password, account.urls, account.name, account.login, duplicateCount);
}

// No run is involved, so the rating goes to the cache's pool rather than to a vault's entries.
DetailedStrength getAccountStatePasswordStrength(const InternetAccountState& account,
                                                 std::optional<std::int64_t> duplicateCount,
                                                 const AccountPasswordRater& rater)
{
    return rater.rate(account.password(), account.urls(), account.name(), account.login(), duplicateCount);
}
