// Statistics of a vault of internet accounts, as computed at every upload: a
// first run with nothing rated yet, a later run after one password changed,
// when every other rating comes from the rating cache (5,000 accounts), and a
// later run with nothing changed in a vault of 100,000 accounts.
#include "business_logic/external_models/vault_stats/VaultStats.h"
#include "business_logic/password_strength/StrengthData.h"
#include "business_logic/services/password_strength/PasswordStrength.h"

#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <atomic>
#include <vector>

namespace {

constexpr int kAccounts = 5000;
constexpr int kLargeVaultAccounts = 100'000;

QString randomText(QRandomGenerator& random, int length, const QString& alphabet)
{
    QString text;
    for (int n = 0; n < length; ++n) text += alphabet.at(random.bounded(static_cast<int>(alphabet.size())));
    return text;
}

// A mix of real-looking passwords: random ones, word-and-digit ones, reused ones.
std::vector<InternetAccountDTO> makeAccounts(int count = kAccounts)
{
    static const QString symbols =
        QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!@#$%^&*()-_=+");
    static const QStringList words{"summer", "dragon", "soleil", "monkey", "chocolat", "football", "marseille"};
    QRandomGenerator random(20261214);
    std::vector<InternetAccountDTO> accounts;
    accounts.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        InternetAccountDTO a;
        a.id = QString::number(i + 1);
        a.parentID = QStringLiteral("0_0");
        a.name = QStringLiteral("Site ") + QString::number(i);
        a.urls = {QStringLiteral("https://www.site%1.example/login").arg(i)};
        a.login = QStringLiteral("user%1@mail.example").arg(i);
        switch (i % 4) {
        case 0: a.password = randomText(random, 8 + random.bounded(12), symbols); break;
        case 1: a.password = words.at(random.bounded(words.size())) + QString::number(random.bounded(10000)); break;
        case 2: a.password = randomText(random, 16, symbols); break;
        default: a.password = (i % 40 == 3) ? QString() : randomText(random, 12, symbols); break;
        }
        accounts.push_back(std::move(a));
    }
    return accounts;
}

PasswordOccurrences occurrencesOf(const std::vector<InternetAccountDTO>& accounts)
{
    PasswordOccurrences map;
    for (const InternetAccountDTO& a : accounts)
        if (a.hasPassword()) ++map[a.password];
    return map;
}

void warmUpData()
{
    StrengthData::rankedDictionaries();
    StrengthData::adjacencyGraphs();
}

void BM_VaultStatsFirstRun(benchmark::State& state)
{
    warmUpData();
    const auto accounts = makeAccounts();
    const auto occurrences = occurrencesOf(accounts);
    PasswordRatingCache cache;
    const AccountPasswordRater rater(cache);
    for (auto _ : state) {
        state.PauseTiming();
        cache.clear();
        state.ResumeTiming();
        benchmark::DoNotOptimize(computeVaultStats(accounts, 10, occurrences, rater, QStringLiteral("vault-1")));
    }
}

void BM_VaultStatsOnePasswordChanged(benchmark::State& state)
{
    warmUpData();
    auto accounts = makeAccounts();
    auto occurrences = occurrencesOf(accounts);
    PasswordRatingCache cache;
    const AccountPasswordRater rater(cache);
    computeVaultStats(accounts, 10, occurrences, rater, QStringLiteral("vault-1")); // the previous upload
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        InternetAccountDTO& changed = accounts[static_cast<std::size_t>(round * 7919 % kAccounts)];
        if (changed.hasPassword() && --occurrences[changed.password] <= 0) occurrences.remove(changed.password);
        changed.password = QStringLiteral("Fresh-%1-password!").arg(round++);
        occurrences[changed.password] = 1;
        state.ResumeTiming();
        benchmark::DoNotOptimize(computeVaultStats(accounts, 10, occurrences, rater, QStringLiteral("vault-1")));
    }
}

// Every upload of an unchanged vault of 100,000 accounts after the first one:
// no password may be estimated again ("estimated" counts the estimator's runs
// per statistics run).
void BM_VaultStatsNothingChanged100k(benchmark::State& state)
{
    warmUpData();
    const auto accounts = makeAccounts(kLargeVaultAccounts);
    const auto occurrences = occurrencesOf(accounts);
    PasswordRatingCache cache;
    std::atomic<long> estimated{0};
    const EvaluationSettings settings;
    const AccountPasswordRater rater(cache, [&](const QString& password, const QStringList& inputs) {
        ++estimated;
        return Zxcvbn::evaluateWith(password, inputs, settings).guessesLog10;
    });
    computeVaultStats(accounts, 10, occurrences, rater, QStringLiteral("vault-1")); // the first upload
    estimated = 0;
    for (auto _ : state) benchmark::DoNotOptimize(computeVaultStats(accounts, 10, occurrences, rater, QStringLiteral("vault-1")));
    state.counters["estimated"] = static_cast<double>(estimated.load()) / static_cast<double>(state.iterations());
}

} // namespace

BENCHMARK(BM_VaultStatsFirstRun)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_VaultStatsOnePasswordChanged)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_VaultStatsNothingChanged100k)->Unit(benchmark::kMillisecond)->Iterations(3);
