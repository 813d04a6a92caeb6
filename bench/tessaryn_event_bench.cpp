// Reading and writing vault events: the personal vault replays its whole log at
// every unlock, so per-event cost matters.
#include "business_logic/external_models/tessaryn_event/TessarynEvent.h"

#include <benchmark/benchmark.h>

namespace {

const char* kAccount =
    R"({"elId":"3_13","name":"Mail","urls":["https://a.example","https://b.example"],"login":"me@example.org",)"
    R"("pwd":"correct horse battery staple","note":null,"totp":{"s":"JBSWY3DPEHPK3PXP","d":8},"parentID":"0_0",)"
    R"("date":"2024-03-05T14:07:09.123456","T":"createInternetAccount"})";

void BM_ParseReadAccountCreation(benchmark::State& state) {
    const std::string text = kAccount;
    for (auto _ : state) benchmark::DoNotOptimize(TessarynEvent::fromJson(parseJson(text)));
}
BENCHMARK(BM_ParseReadAccountCreation);

void BM_WriteAccountCreation(benchmark::State& state) {
    const TessarynEvent event = TessarynEvent::fromJson(parseJson(kAccount));
    for (auto _ : state) benchmark::DoNotOptimize(compactJson(event.toJsonSafe()));
}
BENCHMARK(BM_WriteAccountCreation);

void BM_ReadFolderMove(benchmark::State& state) {
    const Json map = parseJson(R"({"elId":"3_2","parentID":"0_0","date":"2024-03-05T14:07:09.000","T":"moveFolder"})");
    for (auto _ : state) benchmark::DoNotOptimize(TessarynEvent::fromJson(map));
}
BENCHMARK(BM_ReadFolderMove);

}  // namespace
