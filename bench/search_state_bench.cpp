// setSearch with a new term on a current vault of 100,000 items in 2,000
// folders: the whole walk it starts (the vault screen's tree narrowed by the
// new term). The project's goal is one frame, 16 ms. Each iteration types
// another term, cycling through words found in some names, in addresses or
// nowhere, and paths. The vault's lists are unchanged between keystrokes, as
// while the user types.
//
// BM_SetSearch_FirstKeystroke: the first term typed after a state of new
// models is published (an unlock, a rebuild), its keys made at the keystroke
// (argument 0, the walk alone) or by the worker the engine starts at each
// publication, waited for before typing (argument 1). Goal: one frame.

#include "FolderTreeBenchVault.h"
#include "business_logic/business_state/PersoVaultSearchKeys.h"
#include "business_logic/business_state/search/FolderTreeValues.h"
#include "business_logic/business_state/search/SearchAndFilter.h"
#include "business_logic/business_state/vault_list/FakeVaultOrchestrators.h"

#include <benchmark/benchmark.h>

namespace {

const char* const kSearchBenchTerms[] = {"travel", "bank", "site12", "zzz", "bank/mail", "cr", "météo 7", "/music"};

PersoVaultStatePtr searchBenchState(const benchvault::BenchVault& v) {
    return std::make_shared<const PersoVaultStateUnlocked>(
        std::vector<CreditCardDTO>{}, std::vector<IbanDTO>{}, std::vector<DeviceDTO>{}, v.folders, v.codes,
        v.accounts, v.connectors, std::vector<TrustedContactDTO>{}, InsertionOrderedMap<SharedVaultDTO>{});
}

struct SearchBenchVault {
    explicit SearchBenchVault(int items) : orchestrator(vaultlisttest::FakePersoOrchestrator::make(1, QStringLiteral("Bench"))) {
        vault = benchvault::makeBenchVault(items);
        vaultListOrchestrator().setRawVaultList(PersistableVaultList{2, {{1, QStringLiteral("Bench")}}, {}});
        vaultListOrchestrator().persoVaultOrchestrators[1] = orchestrator;
        filteredCredentials();
        setCurrentVault(1, false);
        orchestrator->publish(searchBenchState(vault));  // rates every account once
        for (const char* term : kSearchBenchTerms) setSearch(QString::fromUtf8(term));  // search keys cached
    }
    ~SearchBenchVault() {
        setSearch(QString());
        currentVault().setValue(std::nullopt);
        orchestrator->publish(std::make_shared<const PersoVaultStateLocked>());
        vaultListOrchestrator().persoVaultOrchestrators.clear();
    }

    benchvault::BenchVault vault;
    std::shared_ptr<vaultlisttest::FakePersoOrchestrator> orchestrator;
};

void BM_SetSearch_NewTerm(benchmark::State& state) {
    SearchBenchVault bench(static_cast<int>(state.range(0)));
    std::size_t next = 0;
    for (auto _ : state) {
        setSearch(QString::fromUtf8(kSearchBenchTerms[next++ % std::size(kSearchBenchTerms)]));
        benchmark::DoNotOptimize(filteredCredentials().value().get());
    }
}

void BM_SetSearch_FirstKeystroke(benchmark::State& state) {
    const bool prepared = state.range(1) != 0;
    SearchBenchVault bench(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        setSearch(QString());
        bench.vault = benchvault::makeBenchVault(static_cast<int>(state.range(0)));  // new models, no key made
        const PersoVaultStatePtr published = searchBenchState(bench.vault);
        bench.orchestrator->publish(published);
        // The republication's own work (lists, ratings, the tree without a search) is done before typing.
        benchmark::DoNotOptimize(filteredCredentials().value().get());
        if (prepared) {
            preparePersoSearchKeysInWorker(std::static_pointer_cast<const PersoVaultStateUnlocked>(published))
                .waitForFinished();
        }
        state.ResumeTiming();
        setSearch(QStringLiteral("travel"));
        benchmark::DoNotOptimize(filteredCredentials().value().get());
    }
}

BENCHMARK(BM_SetSearch_FirstKeystroke)
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

BENCHMARK(BM_SetSearch_NewTerm)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
