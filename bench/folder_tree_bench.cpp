// Building the filtered folder tree of a vault and searching it, as the
// credential list does at every keystroke: 10,000 and 100,000 items in 2,000
// folders. The time per call must grow linearly (100,000 within 12x of 10,000).
// Search keys are cached on the display states, as in the program: the first
// call (outside the timing) computes them.

#include "business_logic/services/folder_tree/FolderTree.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

constexpr int kBenchFolders = 2000;

const char* const kBenchWords[] = {"Bank",   "Mail",    "Shop",   "Travel", "Music",  "Energy",  "Insurance",
                                   "Phone",  "Tax",     "Health", "School", "Games",  "Cloud",   "Video",
                                   "News",   "Forum",   "Crédit", "Météo",  "Sport",  "Library", "Transport"};

struct BenchVault {
    std::vector<FolderStatePtr> folders;
    std::vector<InternetAccountStatePtr> accounts;
    std::vector<SecureCodeStatePtr> codes;
    std::vector<ConnectorAccountStatePtr> connectors;
};

BenchVault makeBenchVault(int items) {
    std::mt19937 random(42);
    auto word = [&random] { return QString::fromUtf8(kBenchWords[random() % std::size(kBenchWords)]); };
    BenchVault v;
    for (int f = 0; f < kBenchFolders; ++f) {
        // A tenth at the top, the others below an earlier folder.
        const QString parent = f < kBenchFolders / 10 ? QStringLiteral("0_0")
                                                       : QStringLiteral("1_%1").arg(random() % static_cast<unsigned>(f));
        v.folders.push_back(std::make_shared<const FolderState>(FolderState::Fields{
            .id = QStringLiteral("1_%1").arg(f), .name = word() + QStringLiteral(" %1").arg(f), .parentID = parent}));
    }
    for (int i = 0; i < items; ++i) {
        const QString id = QStringLiteral("2_%1").arg(i);
        const QString parent = i % 20 == 0 ? QStringLiteral("0_0")
                                           : QStringLiteral("1_%1").arg(random() % static_cast<unsigned>(kBenchFolders));
        const QString name = word() + u' ' + word() + QStringLiteral(" %1").arg(i);
        if (i % 20 == 1) {
            v.codes.push_back(std::make_shared<const SecureCodeState>(SecureCodeState::Fields{
                .id = id, .name = name, .parentID = parent, .code = QStringLiteral("1234")}));
        } else if (i % 20 == 2) {
            v.connectors.push_back(std::make_shared<const ConnectorAccountState>(ConnectorAccountState::Fields{
                .id = id, .name = name, .parentID = parent,
                .url = QStringLiteral("https://partner%1.example/login").arg(i % 50)}));
        } else {
            v.accounts.push_back(std::make_shared<const InternetAccountState>(InternetAccountState::Fields{
                .id = id,
                .name = name,
                .parentID = parent,
                .urls = {QStringLiteral("https://www.site%1.example/account/login").arg(i)},
                .login = QStringLiteral("user%1@mail.example").arg(i),
                .password = QStringLiteral("pw-%1").arg(i),
            }));
        }
    }
    return v;
}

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
