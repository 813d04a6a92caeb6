// Matching cost of the strength estimator: all matchers over typical and
// hostile passwords with the built-in lists and graphs.
#include "business_logic/password_strength/Matching.h"
#include "business_logic/password_strength/StrengthData.h"

#include <benchmark/benchmark.h>

namespace {

MatchingContext builtInContext()
{
    MatchingContext context;
    context.dictionaries = StrengthData::rankedDictionaries();
    context.graphs = StrengthData::adjacencyGraphs();
    context.l33tTable = Matching::defaultL33tTable();
    context.regexen = Matching::defaultRegexen();
    context.referenceYear = 2026;
    return context;
}

void runOmnimatch(benchmark::State& state, const QString& password)
{
    const MatchingContext context = builtInContext();
    for (auto _ : state) benchmark::DoNotOptimize(Matching::omnimatch(password, context));
}

void typical12(benchmark::State& state)
{
    runOmnimatch(state, QStringLiteral("Tr0ub4dor&3x"));
}

void random50(benchmark::State& state)
{
    runOmnimatch(state, QStringLiteral("q7#Lm2pX!vR9tZ$kW4nB8cY1hJ6dF3gS5aE0uI@oP%rT^yU&"));
}

void prose1000(benchmark::State& state)
{
    QString text;
    while (text.size() < 1000) text += QStringLiteral("The quick brown fox jumps over the lazy dog in 1999. ");
    runOmnimatch(state, text.left(1000));
}

void everySubstitute1000(benchmark::State& state)
{
    QString text;
    while (text.size() < 1000) text += QStringLiteral("4@8({[<3691!|70$5+7%2");
    runOmnimatch(state, text.left(1000));
}

} // namespace

BENCHMARK(typical12)->Unit(benchmark::kMicrosecond);
BENCHMARK(random50)->Unit(benchmark::kMicrosecond);
BENCHMARK(prose1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(everySubstitute1000)->Unit(benchmark::kMicrosecond);
