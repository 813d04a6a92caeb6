// Parsing and writing one large JSON object must stay linear in its number of
// members: the time per member at 50,000 members should be within 1.5x of the
// time per member at 5,000. Compare the "time_per_member" counters of the two runs.

#include "business_logic/services/foundation/Json.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// An object of `members` members of mixed kinds, as a vault's maps hold them.
std::string objectText(int members) {
    Json object = Json::object();
    for (int i = 0; i < members; ++i) {
        const std::string key = "element_" + std::to_string(i);
        switch (i % 4) {
            case 0: object[key] = "value number " + std::to_string(i); break;
            case 1: object[key] = i; break;
            case 2: object[key] = Json{{"id", std::to_string(i)}, {"flag", i % 3 == 0}}; break;
            default: object[key] = Json::array({i, "x", nullptr}); break;
        }
    }
    return compactJson(object);
}

void setPerMember(benchmark::State& state, int members) {
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * members);
    state.counters["time_per_member"] = benchmark::Counter(
        static_cast<double>(members), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ParseJsonObject(benchmark::State& state) {
    const int members = static_cast<int>(state.range(0));
    const std::string text = objectText(members);
    for (auto _ : state) {
        Json parsed = parseJson(text);
        benchmark::DoNotOptimize(parsed);
    }
    setPerMember(state, members);
}

void BM_WriteJsonObject(benchmark::State& state) {
    const int members = static_cast<int>(state.range(0));
    const Json object = parseJson(objectText(members));
    for (auto _ : state) {
        std::string text = compactJson(object);
        benchmark::DoNotOptimize(text);
    }
    setPerMember(state, members);
}

void BM_ParseAndWriteJsonObject(benchmark::State& state) {
    const int members = static_cast<int>(state.range(0));
    const std::string text = objectText(members);
    for (auto _ : state) {
        std::string written = compactJson(parseJson(text));
        benchmark::DoNotOptimize(written);
    }
    setPerMember(state, members);
}

}  // namespace

BENCHMARK(BM_ParseJsonObject)->Arg(5'000)->Arg(50'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteJsonObject)->Arg(5'000)->Arg(50'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAndWriteJsonObject)->Arg(5'000)->Arg(50'000)->Unit(benchmark::kMillisecond);
