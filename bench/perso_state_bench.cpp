// Rebuilding the unlocked state of a personal vault from its log, as done at
// every unlock, synchronisation and edit: 100,000 events creating 30,000
// items, a fifth of them in five shared vaults (one of them a one-element
// shared vault). Target: the replay under 100 ms, linear in the number of
// events. The second benchmark adds the reading of the vault's and the shared
// vaults' decrypted texts, as an unlock does.

#include "business_logic/business_state/PersoVaultState.h"
#include "business_logic/business_state/RefusedEventReports.h"
#include "business_logic/external_models/raw_perso_shared_vault_content/RawPersoSharedVaultContent.h"
#include "business_logic/external_models/raw_perso_vault_content/RawPersoVaultContent.h"

#include "support/PersoVaultSampleLog.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using samplelog::BenchVault;
using samplelog::makeVault;
using samplelog::kBenchDate;

std::shared_ptr<const PersoVaultStateUnlocked> replay(const RawPersoVaultContent& own,
                                                      const std::vector<std::pair<QString, RawPersoSharedVaultContent>>& shared,
                                                      RefusedEventReports& reports) {
    SharedVaultEventLogs logs;
    for (const auto& [id, content] : shared) logs.set(id, EventLogView(content.eventList, content.eventQueue));
    return PersoVaultStateUnlocked::initWithEvents(EventLogView(own.eventList, own.eventQueue), logs, reports);
}

std::size_t eventCount(const BenchVault& vault) {
    std::size_t n = vault.own.eventList.size();
    for (const auto& [id, content] : vault.shared) n += content.eventList.size();
    return n;
}

void BM_ReplayPersoVault(benchmark::State& state) {
    const BenchVault vault = makeVault(state.range(0));
    RefusedEventReports reports;
    std::size_t items = 0;
    for (auto _ : state) {
        const auto result = replay(vault.own, vault.shared, reports);
        items = result->internetAccounts.size() + result->secureCodes.size() + result->folders.size() +
                result->connectorAccounts.size() + result->ibans.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["events"] = static_cast<double>(eventCount(vault));
    state.counters["items"] = static_cast<double>(items);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ReplayPersoVault)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN)
    ->Repetitions(5)->ReportAggregatesOnly(true);

// A log that creates many elements under one id, each creation followed by an
// edit of them all (a faulty or hostile device could write it): linear too.
void BM_ReplayCreationsSharingOneId(benchmark::State& state) {
    std::vector<TessarynEvent> events;
    for (int64_t i = 0; i < state.range(0) / 2; ++i) {
        events.push_back(ConnectorAccountCreationEvent{"1_1", "Shop", "https://shop.example", "me", "pw",
                                                       std::nullopt, "0_0", kBenchDate, {}});
        events.push_back(ConnectorAccountNameEditionEvent{"1_1", QStringLiteral("Store %1").arg(i), kBenchDate});
    }
    RefusedEventReports reports;
    for (auto _ : state) benchmark::DoNotOptimize(PersoVaultStateUnlocked::initWithEvents(events, {}, reports));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ReplayCreationsSharingOneId)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN)->Repetitions(5)->ReportAggregatesOnly(true);

// Reading the decrypted texts of the vault and its shared vaults, then the replay.
void BM_ParseAndReplayPersoVault(benchmark::State& state) {
    const BenchVault vault = makeVault(state.range(0));
    const std::string ownText = vault.own.toJsonString();
    std::vector<std::pair<QString, std::string>> sharedTexts;
    for (const auto& [id, content] : vault.shared) sharedTexts.emplace_back(id, content.toJsonString());
    RefusedEventReports reports;
    for (auto _ : state) {
        const RawPersoVaultContent own = RawPersoVaultContent::fromJsonString(ownText);
        std::vector<std::pair<QString, RawPersoSharedVaultContent>> shared;
        for (const auto& [id, text] : sharedTexts)
            shared.emplace_back(id, RawPersoSharedVaultContent::fromJsonString(text));
        benchmark::DoNotOptimize(replay(own, shared, reports));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ParseAndReplayPersoVault)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
