// One item edit of a personal vault of 100,000 events (the sample vault:
// 30 % items, a fifth of the events in five shared vaults) republished with
// the vault screen's values alive: the account list with its ratings, the
// content lists, the screen's tree, the whole-vault tree and the folder lists.
// The goal is one frame,
// 16 ms, for the edit's republication on the UI thread and for the first
// search keystroke after it.
//
// Each benchmark prints its anchor beside it in the same run:
// - BM_EditRepublished/0: the edit with no current vault (no screen value
//   has anything to follow); /1: the same edit with the screen's values
//   alive. The edit alternates a password change and a move of an account of
//   the vault's own log. CPU time is the UI thread's (workers are not counted).
// - BM_ValuesWorkedOutWhole: for scale, every value worked out from the
//   lists, as when the vault is shown (what each republication cost before
//   the values followed the edit, give or take the ratings' cache).
// - BM_KeystrokeAfterEdit/0: a new search term on an unchanged vault (the
//   keystrokes after the first); /1: the first term typed after an edit was
//   republished (the workers the republication starts are let finish first,
//   as the user takes longer than them to type).

#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <QThreadPool>

#include <map>

#include "SampleBenchEngine.h"
#include "business_logic/business_state/search/FolderTreeValues.h"
#include "business_logic/business_state/search/SearchAndFilter.h"
#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/business_state/vault_list/VaultContentLists.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "QtBenchmarkMain.h"
#include "support/WaitForTask.h"

namespace {

const char* const kTerms[] = {"travel", "account 12", "site7", "zzz", "folder 1/acc", "cr", "user9", "/code"};

struct RepublicationBench {
    RepublicationBench() : engine(makeSampleBenchEngine(100'000)) {
        engine->_rebuildFullState();
        vaultListOrchestrator().setRawVaultList(PersistableVaultList{2, {{1, QStringLiteral("Bench")}}, {}});
        vaultListOrchestrator().persoVaultOrchestrators[1] = engine;
        internetAccountListState();
        filteredCredentials();
        rootFolderTreeState();
        flatFolderListState();
        flatFilteredFolderListState();
        for (const auto& account : engine->unlockedState()->internetAccounts) {
            if (account->id().contains(u'/')) continue;
            accountId = account->id();
            break;
        }
        for (const auto& folder : engine->unlockedState()->folders) {
            if (folder->id().contains(u'/') || folder->isSharedVault()) continue;
            (firstFolder.isEmpty() ? firstFolder : secondFolder) = folder->id();
            if (!secondFolder.isEmpty()) break;
        }
        QThreadPool::globalInstance()->waitForDone();
    }
    ~RepublicationBench() {
        setSearch(QString());
        currentVault().setValue(std::nullopt);
        vaultListOrchestrator().persoVaultOrchestrators.clear();
    }

    void showVault(bool shown) {
        setSearch(QString());
        if (shown && !currentVault().value()) setCurrentVault(1, false);
        if (!shown && currentVault().value()) currentVault().setValue(std::nullopt);
        QThreadPool::globalInstance()->waitForDone();
    }

    // A password change and a move, in turn; the queue is moved into the log now and then.
    void edit() {
        ++edits;
        if (edits & 1) {
            testsupport::waitForTask(
                engine->editInternetAccountPassword(accountId, QStringLiteral("pw-bench-%1").arg(edits)));
        } else {
            testsupport::waitForTask(
                engine->moveInternetAccount(accountId, (edits & 2) ? firstFolder : secondFolder, false, true));
        }
    }

    std::shared_ptr<PersoVaultEngine> engine;
    QString accountId;
    QString firstFolder;
    QString secondFolder;
    int64_t edits = 0;
};

std::unique_ptr<RepublicationBench>& benchSlot() {
    static std::unique_ptr<RepublicationBench> instance;
    return instance;
}

RepublicationBench& bench() {
    if (!benchSlot()) benchSlot() = std::make_unique<RepublicationBench>();
    return *benchSlot();
}

void BM_EditRepublished(benchmark::State& state) {
    RepublicationBench& b = bench();
    b.showVault(state.range(0) != 0);
    for (auto _ : state) {
        b.edit();
        state.PauseTiming();
        QThreadPool::globalInstance()->waitForDone();
        state.ResumeTiming();
    }
    state.counters["accounts"] = static_cast<double>(b.engine->unlockedState()->internetAccounts.size());
    state.counters["followed"] = static_cast<double>(b.engine->followedStateCount());
}

void BM_KeystrokeAfterEdit(benchmark::State& state) {
    RepublicationBench& b = bench();
    b.showVault(true);
    const bool afterEdit = state.range(0) != 0;
    std::size_t next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        setSearch(QString());
        if (afterEdit) b.edit();
        QThreadPool::globalInstance()->waitForDone();
        state.ResumeTiming();
        setSearch(QString::fromUtf8(kTerms[next++ % std::size(kTerms)]));
        benchmark::DoNotOptimize(filteredCredentials().value().get());
    }
}

// For scale: the same values worked out whole, as when the vault is shown
// (its accounts already rated once, their ratings in the cache).
void BM_ValuesWorkedOutWhole(benchmark::State& state) {
    RepublicationBench& b = bench();
    for (auto _ : state) {
        state.PauseTiming();
        b.showVault(false);
        state.ResumeTiming();
        setCurrentVault(1, false);
    }
}

BENCHMARK(BM_ValuesWorkedOutWhole)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_EditRepublished)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_KeystrokeAfterEdit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(16)->Repetitions(3)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    const int result = runBenchmarksWithApplication(argc, argv);
    benchSlot().reset();
    return result;
}
