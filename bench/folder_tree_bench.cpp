// Building the filtered folder tree of a vault and searching it, as the
// credential list does at every keystroke: 10,000 and 100,000 items in 2,000
// folders. The time per call must grow linearly (100,000 within 12x of 10,000).
// Search keys are cached on the display states, as in the program: the first
// call (outside the timing) computes them.

#include "FolderTreeBenchVault.h"
#include "business_logic/services/folder_tree/FolderTree.h"

#include <benchmark/benchmark.h>

namespace {

using benchvault::BenchVault;
using benchvault::makeBenchVault;

std::unique_ptr<FolderTree> buildAndSearchBenchTree(const BenchVault& v, const QString& search) {
    auto root = buildFilteredFolderTree(FolderTreeSources{.connectorAccounts = v.connectors,
                                                          .filter = CredentialFilter::none(),
                                                          .folders = v.folders,
                                                          .internetAccounts = v.accounts,
                                                          .secureCodes = v.codes});
    root->formatAndApplySearch(search, CredentialFilter::none());
    return root;
}

void runFolderTreeBench(benchmark::State& state, const QString& search) {
    const BenchVault v = makeBenchVault(static_cast<int>(state.range(0)));
    buildAndSearchBenchTree(v, search);  // computes the cached search keys
    for (auto _ : state) {
        auto root = buildAndSearchBenchTree(v, search);
        benchmark::DoNotOptimize(root.get());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// A term found in some names, in every address origin ("site") or nowhere.
void BM_BuildThenSearch_Word(benchmark::State& state) { runFolderTreeBench(state, QStringLiteral("travel")); }
void BM_BuildThenSearch_Address(benchmark::State& state) { runFolderTreeBench(state, QStringLiteral("site12")); }
void BM_BuildThenSearch_Path(benchmark::State& state) { runFolderTreeBench(state, QStringLiteral("bank/mail")); }
void BM_BuildOnly(benchmark::State& state) { runFolderTreeBench(state, QString()); }

#define FOLDER_TREE_BENCH(fn) \
    BENCHMARK(fn)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)

FOLDER_TREE_BENCH(BM_BuildOnly);
FOLDER_TREE_BENCH(BM_BuildThenSearch_Word);
FOLDER_TREE_BENCH(BM_BuildThenSearch_Address);
FOLDER_TREE_BENCH(BM_BuildThenSearch_Path);

}  // namespace

namespace {

// A copy of a built tree, as the vault screen narrows one at each keystroke,
// and its release; then the in-place search of such a copy alone.
void BM_CloneOnly(benchmark::State& state) {
    const BenchVault v = makeBenchVault(static_cast<int>(state.range(0)));
    const auto root = buildAndSearchBenchTree(v, QString());
    for (auto _ : state) {
        auto copy = root->clone();
        benchmark::DoNotOptimize(copy.get());
    }
}

void BM_SearchOfACopy_Word(benchmark::State& state) {
    const BenchVault v = makeBenchVault(static_cast<int>(state.range(0)));
    const auto root = buildAndSearchBenchTree(v, QStringLiteral("travel"));  // search keys computed
    const auto whole = buildAndSearchBenchTree(v, QString());
    for (auto _ : state) {
        state.PauseTiming();
        auto copy = whole->clone();
        state.ResumeTiming();
        copy->formatAndApplySearch(QStringLiteral("travel"), CredentialFilter::none());
        state.PauseTiming();
        copy.reset();
        state.ResumeTiming();
    }
}

FOLDER_TREE_BENCH(BM_CloneOnly);
FOLDER_TREE_BENCH(BM_SearchOfACopy_Word);

}  // namespace
