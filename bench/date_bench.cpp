// Local dates: reading and writing the stored text form of a date, with the
// time zone given by TZ and with TZ unset (the zone then comes from the
// system's zone file).
#include "business_logic/services/foundation/DateTimeValue.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

void useZone(const char* zone)
{
    if (zone) {
        setenv("TZ", zone, 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

// A year of dates, one every 7 hours and 13 minutes, so that both DST periods are crossed.
std::vector<QString> localTexts()
{
    std::vector<QString> texts;
    for (int64_t us = 1'735'689'600'000'000LL; texts.size() < 1200; us += (7 * 60 + 13) * 60'000'000LL + 123'000)
        texts.push_back(DateTimeValue::fromMicroseconds(us).toIso8601());
    return texts;
}

void readLocal(benchmark::State& state, const char* zone)
{
    useZone(zone);
    const std::vector<QString> texts = localTexts();
    std::size_t n = 0;
    for (auto _ : state) benchmark::DoNotOptimize(DateTimeValue::fromIso8601(texts[n++ % texts.size()]));
}

void writeLocal(benchmark::State& state, const char* zone)
{
    useZone(zone);
    int64_t us = 1'735'689'600'000'000LL;
    for (auto _ : state) {
        us += (7 * 60 + 13) * 60'000'000LL;
        benchmark::DoNotOptimize(DateTimeValue::fromMicroseconds(us).toIso8601());
    }
}

void BM_ReadLocalDateTzUnset(benchmark::State& state) { readLocal(state, nullptr); }
void BM_ReadLocalDateTzParis(benchmark::State& state) { readLocal(state, "Europe/Paris"); }
void BM_WriteLocalDateTzUnset(benchmark::State& state) { writeLocal(state, nullptr); }
void BM_WriteLocalDateTzParis(benchmark::State& state) { writeLocal(state, "Europe/Paris"); }

}  // namespace

BENCHMARK(BM_ReadLocalDateTzUnset);
BENCHMARK(BM_ReadLocalDateTzParis);
BENCHMARK(BM_WriteLocalDateTzUnset);
BENCHMARK(BM_WriteLocalDateTzParis);
