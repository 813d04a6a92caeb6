// One item edit of a personal vault, without synchronisation, until its state
// is republished (both listeners of the orchestrator run: password
// occurrences, then vaultStateDidUpdate), on the sample vault of 10,000 and
// 100,000 events (30 % items, a fifth of the events in five shared vaults).
// The edit is a move of an internet account of the vault's own log between
// the root and a folder, then of an account of a shared vault's log, through
// moveInternetAccount (the story the screens call). CPU time is the UI
// thread's (the search keys are made in a worker); the goal is 8 ms at
// 100,000 events, growing no faster than the edit's own work.
//
// Beside them, in the same run:
// - the same edit with the logs replayed whole (what every edit did before);
// - the anchor: the edit's own work on the state, the look-up of the account
//   in the published list that every edit makes (moveInternetAccount checks
//   that the account exists) and one copy of the account list.
// Every 256 edits the queue is moved into the stored log (as a
// synchronisation would) outside the timing, so that the queue stays short.

#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <QThreadPool>
#include <algorithm>
#include <map>

#include "QtBenchmarkMain.h"
#include "SampleBenchEngine.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"
#include "support/PersoVaultSampleLog.h"
#include "support/WaitForTask.h"

namespace {

// The sample vault with its state built.
std::shared_ptr<PersoVaultEngine> makeEngine(int64_t events) {
    std::shared_ptr<PersoVaultEngine> engine = makeSampleBenchEngine(events);
    engine->_rebuildFullState();
    return engine;
}

const std::shared_ptr<PersoVaultEngine>& engine(int64_t events) {
    static std::map<int64_t, std::shared_ptr<PersoVaultEngine>> instances;
    std::shared_ptr<PersoVaultEngine>& instance = instances[events];
    if (!instance) instance = makeEngine(events);
    return instance;
}

// The queues moved into the stored logs, as a synchronisation would, then the state replayed.
void settleQueues(PersoVaultEngine& e) {
    const auto settle = [](EventList& stored, std::vector<TessarynEvent>& queue) {
        int64_t index = stored.empty() ? 0 : std::as_const(stored).rbegin()->first + 1;
        for (TessarynEvent& event : queue) stored.emplace(index++, std::move(event));
        queue.clear();
    };
    settle(e.rawContent->eventList, e.rawContent->eventQueue);
    for (const auto& [id, vault] : e.sharedVaults) settle(vault->content().eventList, vault->content().eventQueue);
    e._rebuildFullState();
    QThreadPool::globalInstance()->waitForDone();
}

// The account moved and the two folders it goes between, in the vault's own
// log (shared: in the first shared vault's).
struct MovedAccount {
    QString id;
    QString first;
    QString second;
};

MovedAccount movedAccount(const PersoVaultStateUnlocked& state, bool shared) {
    const auto inLog = [shared](const QString& id) { return id.contains(u'/') == shared; };
    MovedAccount moved;
    for (const auto& account : state.internetAccounts)
        if (inLog(account->id())) {
            moved.id = account->id();
            break;
        }
    for (const auto& folder : state.folders)
        if (inLog(folder->id()) && !folder->isSharedVault() && moved.first.isEmpty())
            moved.first = folder->id();
        else if (inLog(folder->id()) && !folder->isSharedVault() && moved.second.isEmpty())
            moved.second = folder->id();
    return moved;
}

// One edit per iteration; replayWhole: the logs replayed whole after it.
void runEdits(benchmark::State& state, bool shared, bool replayWhole) {
    const auto& e = engine(state.range(0));
    settleQueues(*e);
    const MovedAccount moved = movedAccount(*e->unlockedState(), shared);
    const std::size_t followedBefore = e->followedStateCount();
    int64_t edits = 0;
    for (auto _ : state) {
        const QString& target = (edits & 1) ? moved.first : moved.second;
        if (replayWhole) {
            testsupport::waitForTask(e->moveInternetAccount(moved.id, target, false, false));
            e->initWithAllEventsReplayed();
        } else {
            testsupport::waitForTask(e->moveInternetAccount(moved.id, target, false, true));
        }
        if ((++edits & 255) == 0) {
            state.PauseTiming();
            settleQueues(*e);
            state.ResumeTiming();
        }
    }
    state.counters["followed"] = static_cast<double>(e->followedStateCount() - followedBefore);
    state.counters["edits"] = static_cast<double>(edits);
    state.counters["accounts"] = static_cast<double>(e->unlockedState()->internetAccounts.size());
    QThreadPool::globalInstance()->waitForDone();
}

void BM_EditOwnAccountMove(benchmark::State& state) { runEdits(state, false, false); }
void BM_EditSharedAccountMove(benchmark::State& state) { runEdits(state, true, false); }
void BM_EditOwnAccountMoveReplayedWhole(benchmark::State& state) { runEdits(state, false, true); }

// The anchor: the look-up of the account in the published list and one copy of the list.
void BM_EditAnchorLookUpAndListCopy(benchmark::State& state) {
    const auto& e = engine(state.range(0));
    const PersoVaultStateUnlockedPtr published = e->unlockedState();
    const MovedAccount moved = movedAccount(*published, false);
    for (auto _ : state) {
        const auto found = std::find_if(published->internetAccounts.begin(), published->internetAccounts.end(),
                                        [&moved](const InternetAccountStatePtr& a) { return a->id() == moved.id; });
        benchmark::DoNotOptimize(found);
        std::vector<InternetAccountStatePtr> copy = published->internetAccounts;
        benchmark::DoNotOptimize(copy.data());
    }
}

void sizes(benchmark::internal::Benchmark* bench) { bench->Arg(10'000)->Arg(100'000); }

BENCHMARK(BM_EditAnchorLookUpAndListCopy)
    ->Apply(sizes)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_EditOwnAccountMove)
    ->Apply(sizes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_EditSharedAccountMove)
    ->Apply(sizes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_EditOwnAccountMoveReplayedWhole)
    ->Apply(sizes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    return runBenchmarksWithApplication(argc, argv);
}
