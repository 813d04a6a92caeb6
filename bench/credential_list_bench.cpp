// The credentials tab at 1280 x 800 over a current vault of 100,000 items in
// 2,000 folders plus one folder of 10,000 accounts; each frame is the view
// rendered into an image. The project's goal is one frame, 16 ms:
// - Keystroke_ListOnly: the list rebuilt from a new filtered tree and its
//   visible rows painted (the tree of each term computed beforehand);
// - Keystroke_Whole: setSearch with a new term, the filter walk included;
// - UnfoldBigFolder: the folder of 10,000 accounts unfolded (its rows
//   inserted) and the frame painted, then folded again outside the timing;
// - FirstFill and PageScroll: reported only.

#include "FolderTreeBenchVault.h"
#include "business_logic/business_state/search/FoldedFolders.h"
#include "business_logic/business_state/search/FolderTreeValues.h"
#include "business_logic/business_state/search/SearchAndFilter.h"
#include "business_logic/business_state/vault_list/FakeVaultOrchestrators.h"
#include "gui/widgets/credential/CredentialsView.h"

#include "QtWidgetsBenchmarkMain.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Both keystroke benchmarks cycle through these eight terms. No two neighbours are equal, also
// when wrapping from the last to the first, so each step really changes the search. One term has
// accented letters, hence the UTF-8 conversions.
const char* const kTerms[] = {"travel", "bank", "site12", "zzz", "bank/mail", "cr", "météo 7", "/music"};
// Serves as the folder's own id, as the parent of the 10,000 accounts and as the key taken out of
// the folded set to unfold it.
const QString kBigFolder = QStringLiteral("9_big");

struct ListBench {
    // The fake orchestrator is registered under id 1 before that vault is selected, and the folded
    // set is in place before the items are published and the view is built, so the first frame
    // already shows a folded tree.
    ListBench() : orchestrator(vaultlisttest::FakePersoOrchestrator::make(1, QStringLiteral("Bench"))) {
        benchvault::BenchVault v = benchvault::makeBenchVault(100000);
        v.folders.push_back(std::make_shared<const FolderState>(
            FolderState::Fields{.id = kBigFolder, .name = QStringLiteral("Big"), .parentID = QStringLiteral("0_0")}));
        for (int i = 0; i < 10000; ++i) {
            InternetAccountState::Fields fields;
            fields.id = QStringLiteral("9_a%1").arg(i);
            fields.name = QStringLiteral("Account %1").arg(i);
            fields.parentID = kBigFolder;
            fields.password = QStringLiteral("pw%1").arg(i);
            v.accounts.push_back(std::make_shared<const InternetAccountState>(fields));
        }
        vaultListOrchestrator().setRawVaultList(PersistableVaultList{2, {{1, QStringLiteral("Bench")}}, {}});
        vaultListOrchestrator().persoVaultOrchestrators[1] = orchestrator;
        filteredCredentials();
        setCurrentVault(1, false);
        // Takes in the big folder too, since it was appended to v.folders above;
        // BM_UnfoldBigFolder needs it to start folded.
        std::vector<QString> folded;
        for (const auto& folder : v.folders) folded.push_back(folder->id());
        foldedFolders().valueNotifier.setValue(std::make_shared<const FolderIdSet>(folded));
        orchestrator->publish(std::make_shared<const PersoVaultStateUnlocked>(
            std::vector<CreditCardDTO>{}, std::vector<IbanDTO>{}, std::vector<DeviceDTO>{}, v.folders, v.codes,
            v.accounts, v.connectors, std::vector<TrustedContactDTO>{}, InsertionOrderedMap<SharedVaultDTO>{}));
        for (const char* term : kTerms) setSearch(QString::fromUtf8(term));  // search keys cached
        setSearch(QString());
        view = std::make_unique<CredentialsView>();
        view->resize(1280, 800);
        view->show();
        // Paints once here, so that the view's first layout and painting stay out of the
        // benchmarks that reuse it.
        frame();
    }
    // The view goes first, so that it doesn't react to the search, the current vault and the
    // vault's state being reset under it.
    ~ListBench() {
        view.reset();
        setSearch(QString());
        currentVault().setValue(std::nullopt);
        orchestrator->publish(std::make_shared<const PersoVaultStateLocked>());
        vaultListOrchestrator().persoVaultOrchestrators.clear();
    }
    // render() paints at once, without waiting for the event loop, so the cost of the frame falls
    // inside the caller's timing.
    void frame() {
        view->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }

    std::shared_ptr<vaultlisttest::FakePersoOrchestrator> orchestrator;
    std::unique_ptr<CredentialsView> view;
    // Same size as the view and reused by each frame, so no allocation of an image is timed.
    QImage image{1280, 800, QImage::Format_ARGB32_Premultiplied};
};

// Made at first use, dropped before the application ends.
std::unique_ptr<ListBench>& benchSlot() {
    static std::unique_ptr<ListBench> instance;
    return instance;
}

// The fixture is shared, so what one benchmark leaves in the search or the folded set is what the
// next one finds. Call it before the timed loop: the first call builds the whole vault.
ListBench& bench() {
    if (!benchSlot()) benchSlot() = std::make_unique<ListBench>();
    return *benchSlot();
}

void BM_Keystroke_ListOnly(benchmark::State& state) {
    ListBench& b = bench();
    std::vector<FolderTreePtr> trees;
    for (const char* term : kTerms) {
        setSearch(QString::fromUtf8(term));
        // Read straight after setSearch, with no event loop run between, so the filtered value has
        // to be up to date by then. The kept pointers hold each tree after the next term replaces
        // it.
        trees.push_back(filteredCredentials().value());
    }
    std::size_t next = 0;
    for (auto _ : state) {
        b.view->list()->setTree(trees[next++ % trees.size()], {});
        b.frame();
    }
    setSearch(QString());
}
BENCHMARK(BM_Keystroke_ListOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

void BM_Keystroke_Whole(benchmark::State& state) {
    ListBench& b = bench();
    std::size_t next = 0;
    for (auto _ : state) {
        // With eight terms, iteration 0 searches "travel", iteration 7 "/music" and iteration 8
        // "travel" again.
        setSearch(QString::fromUtf8(kTerms[next++ % std::size(kTerms)]));
        b.frame();
    }
    setSearch(QString());
}
BENCHMARK(BM_Keystroke_Whole)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

void BM_UnfoldBigFolder(benchmark::State& state) {
    ListBench& b = bench();
    const FolderIdSetPtr folded = foldedFolders().valueNotifier.value();
    // A copy, because the published set is shared and const. Both sets are prepared here, so the
    // loop only swaps pointers and times the list's reaction.
    FolderIdSet open = *folded;
    open.remove(kBigFolder);
    const auto unfolded = std::make_shared<const FolderIdSet>(open);
    for (auto _ : state) {
        foldedFolders().valueNotifier.setValue(unfolded);
        b.frame();
        state.PauseTiming();
        foldedFolders().valueNotifier.setValue(folded);
        // Painting the folded list while the clock is stopped keeps work left over from folding
        // out of the next timed frame.
        b.frame();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_UnfoldBigFolder)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

void BM_FirstFill(benchmark::State& state) {
    // Called only for its effects: the vault is published and the search keys are cached before
    // the clock starts. The fixture's own view isn't measured.
    bench();
    QImage image(1280, 800, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // A new view per iteration; its destruction at the end of the loop body is timed as well.
        CredentialsView view;
        view.resize(1280, 800);
        view.show();
        view.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_FirstFill)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_PageScroll(benchmark::State& state) {
    ListBench& b = bench();
    // An empty set unfolds all folders, which gives the longest list to scroll. It isn't put back
    // afterwards; this benchmark is registered last, after those that expect folded folders.
    FolderIdSet none;
    foldedFolders().valueNotifier.setValue(std::make_shared<const FolderIdSet>(none));
    QScrollBar* bar = b.view->list()->verticalScrollBar();
    for (auto _ : state) {
        // Goes back to the top once the next page would reach the end. With a maximum of 1000 and
        // a page of 300, the values are 0, 300, 600, 900, then 0.
        bar->setValue(bar->value() + bar->pageStep() >= bar->maximum() ? 0 : bar->value() + bar->pageStep());
        b.frame();
    }
}
BENCHMARK(BM_PageScroll)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    // The slot is a static, which would otherwise outlive main; the callback destroys the view
    // while the application still exists. Resetting an empty slot, when no benchmark used it, does
    // nothing.
    return runBenchmarksWithWidgets(argc, argv, [] { benchSlot().reset(); });
}
