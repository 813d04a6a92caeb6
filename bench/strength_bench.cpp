// Evaluation time of the password strength estimator (median of the runs):
// a 12-character and a 50-character random password, a 1,000-character text,
// and 100,000-unit texts (random, and one word repeated).
#include "business_logic/password_strength/StrengthData.h"
#include "business_logic/password_strength/Zxcvbn.h"

#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

QString randomPassword(int length, quint32 seed)
{
    static const QString alphabet =
        QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!@#$%^&*()-_=+[]{};:,.<>/?");
    QRandomGenerator random(seed);
    QString text;
    for (int n = 0; n < length; ++n) text += alphabet.at(random.bounded(static_cast<int>(alphabet.size())));
    return text;
}

// Prose with words, digits and punctuation, as a pasted note would be.
QString thousandCharacterText()
{
    const QString sentence =
        QStringLiteral("The quick brown fox jumps over the lazy dog on 12/04/1987, password123 and qwerty! ");
    QString text;
    while (text.size() < 1000) text += sentence;
    return text.left(1000);
}

void evaluate(benchmark::State& state, const QStringList& passwords)
{
    StrengthData::rankedDictionaries(); // built once, outside the measurement
    StrengthData::adjacencyGraphs();
    const EvaluationSettings settings;
    std::vector<double> micros;
    qsizetype n = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto result = Zxcvbn::evaluateWith(passwords[n++ % passwords.size()], {}, settings);
        benchmark::DoNotOptimize(result);
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    // Median of the single evaluations (the time column is their mean).
    std::nth_element(micros.begin(), micros.begin() + static_cast<std::ptrdiff_t>(micros.size() / 2), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
}

void Random12(benchmark::State& state)
{
    QStringList passwords;
    for (quint32 seed = 1; seed <= 50; ++seed) passwords.append(randomPassword(12, seed));
    evaluate(state, passwords);
}

void Random50(benchmark::State& state)
{
    QStringList passwords;
    for (quint32 seed = 1; seed <= 50; ++seed) passwords.append(randomPassword(50, seed));
    evaluate(state, passwords);
}

void Text1000(benchmark::State& state)
{
    evaluate(state, {thousandCharacterText(), randomPassword(1000, 7)});
}

void Text100000(benchmark::State& state)
{
    evaluate(state, {randomPassword(100'000, 11), QStringLiteral("password").repeated(12'500)});
}

}  // namespace

BENCHMARK(Random12)->Unit(benchmark::kMicrosecond);
BENCHMARK(Random50)->Unit(benchmark::kMicrosecond);
BENCHMARK(Text1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(Text100000)->Unit(benchmark::kMillisecond)->Iterations(10);
