// Search in the state of an unlocked Pro vault of 100,000 items (internet
// accounts in 5,000 folders, secure codes, 5 shared vaults): the first
// keystroke after a rebuild of the state (one account changed), later
// keystrokes, the first keystroke after an unlock and the rebuild itself. A
// keystroke folds the typed text and keeps the elements whose name or address
// keys contain it.

#include "business_logic/external_models/pro_vault_state/ProVaultState.h"
#include "business_logic/external_models/raw_pro_vault_content/RawProVaultContent.h"
#include "business_logic/services/search/PrepareForSearchMatch.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Accounts, codes and the shared accounts make the size together: 97,000 + 2,000 + 5 × 200 =
// 100,000. Folders come on top of that, so changing one of these constants means adjusting another
// to keep the total.
constexpr int kAccounts = 97'000;
constexpr int kCodes = 2'000;
constexpr int kFolders = 5'000;
constexpr int kSharedVaults = 5;
constexpr int kSharedAccounts = 200;

// Every text derives from the id, so each id gives a distinct name, address and login. Only ids
// divisible by 5 carry a note: id 10 has one, id 11 has none.
InternetAccountDTO searchBenchAccount(int id, const QString& parent) {
    return InternetAccountDTO{
        .id = QString::number(id),
        .parentID = parent,
        .name = QStringLiteral("Account %1").arg(id),
        .urls = {QStringLiteral("https://"), QStringLiteral("https://site%1.example/login").arg(id)},
        .login = QStringLiteral("user%1@example.com").arg(id),
        .password = QStringLiteral("pw-%1-xyz").arg(id),
        .note = id % 5 == 0 ? std::optional<QString>(QStringLiteral("note %1").arg(id)) : std::nullopt,
    };
}

// One counter numbers all elements in the order they are made: folders take 1 to 5,000, accounts
// 5,001 to 102,000, codes 102,001 to 104,000. The folders must come first, because the parents
// below are computed on the assumption that folder ids start at 1.
RawProVaultContent searchBenchContent() {
    RawProVaultContent c;
    int next = 1;
    for (int f = 0; f < kFolders; ++f) {
        // Makes a tree two levels deep. Folders 0 to 2,499 sit at the root; folder 2,500 gets
        // parent 1 and folder 4,999 gets parent 2,500, so each parent is a root folder that
        // already exists.
        const QString parent = f < kFolders / 2 ? QStringLiteral("0_0") : QString::number(f - kFolders / 2 + 1);
        c.folderList.push_back(FolderDTO{.id = QString::number(next++), .name = QStringLiteral("Folder %1").arg(f),
                                         .parentID = parent});
    }
    // Deals the accounts round the folder ids 1 to 5,000. 97,000 does not divide evenly, so the
    // first 2,000 folders hold 20 accounts and the others 19.
    for (int a = 0; a < kAccounts; ++a)
        c.internetAccountList.push_back(searchBenchAccount(next++, QString::number(a % kFolders + 1)));
    for (int s = 0; s < kCodes; ++s)
        c.secureCodeList.push_back(SecureCodeDTO{.id = QString::number(next++), .parentID = QStringLiteral("0_0"),
                                                 .name = QStringLiteral("Code %1").arg(s), .code = QStringLiteral("1234")});
    // Here the counter stands at 104,001, one above the last id given out.
    c.lastElementIndex = next;
    // The map has to be given a value before the insertions through the arrow. Shared vaults 101
    // to 105 then hang under folders 7, 14, 21, 28 and 35; the keys must match the ids used in
    // searchBenchSharedVaults.
    c.sharedVaultParentMap = QMap<QString, QString>{};
    for (int s = 1; s <= kSharedVaults; ++s) c.sharedVaultParentMap->insert(QString::number(100 + s), QString::number(s * 7));
    return c;
}

// Each vault numbers its elements on its own: folders 1 to 10, then accounts 11 to 210, 20 to a
// folder. The same ids therefore recur in all five vaults and in the main content, so an id alone
// does not identify an element here.
std::vector<ProSharedVaultState> searchBenchSharedVaults() {
    std::vector<ProSharedVaultState> out;
    for (int s = 1; s <= kSharedVaults; ++s) {
        std::vector<FolderDTO> folders;
        std::vector<InternetAccountDTO> accounts;
        for (int f = 1; f <= 10; ++f)
            folders.push_back(FolderDTO{.id = QString::number(f), .name = QStringLiteral("Shared %1").arg(f),
                                        .parentID = QStringLiteral("0_0")});
        for (int a = 0; a < kSharedAccounts; ++a) accounts.push_back(searchBenchAccount(11 + a, QString::number(a % 10 + 1)));
        out.push_back(ProSharedVaultState::fromLists(100 + s, QStringLiteral("Shared"), folders, accounts, {}, {}, false));
    }
    return out;
}

// The keystroke: fold the typed text, keep the elements whose name or address
// keys contain it, in the state's search key buffer.
std::size_t keystroke(const ProVaultStateUnlocked& state, const QString& typed) {
    const std::string term = prepareForSearchMatch(typed).toStdString();
    const SearchKeyIndex& keys = state.searchKeys();
    // One mark per element, shared by the two passes below. An element found by both its name and
    // its address is marked in the same place and so counted once.
    std::vector<char> kept(keys.size(), 0);
    keys.markContaining(SearchKeyIndex::Field::name, term, kept);
    keys.markContaining(SearchKeyIndex::Field::address, term, kept);
    return static_cast<std::size_t>(std::count(kept.begin(), kept.end(), 1));
}

// The first six terms grow like a word being typed and narrow the result step by step. "zzz"
// occurs in none of the generated texts, while "example" is in every account's address, which
// covers both the empty and the very large result.
const QStringList kTyped{QStringLiteral("s"), QStringLiteral("si"), QStringLiteral("sit"), QStringLiteral("site"),
                         QStringLiteral("site4"), QStringLiteral("site42"), QStringLiteral("Account 9"),
                         QStringLiteral("zzz"), QStringLiteral("example")};

void BM_FirstKeystrokeAfterRebuild(benchmark::State& st) {
    RawProVaultContent content = searchBenchContent();
    const auto shared = searchBenchSharedVaults();
    ProVaultStateUnlocked previous = ProVaultStateUnlocked::rebuild(content, shared);
    // Makes the search keys of the starting state outside the measured loop, so the first round
    // already has an earlier state with keys to build on.
    keystroke(previous, QStringLiteral("s"));
    int round = 0;
    for (auto _ : st) {
        st.PauseTiming();
        // Picks another account each round by a stride of 7,919: indexes 0, 7,919, 15,838 and so
        // on, wrapped at 97,000. With five rounds the product stays far below the limit of int.
        content.internetAccountList[static_cast<std::size_t>(round * 7919 % kAccounts)].name =
            QStringLiteral("Renamed %1").arg(round);
        ++round;
        // Built while the clock is stopped, so only the keystroke on the new state is measured.
        // Passing the previous state is what sets this case apart from the one after an unlock.
        ProVaultStateUnlocked state = ProVaultStateUnlocked::rebuild(content, shared, &previous);
        st.ResumeTiming();
        benchmark::DoNotOptimize(keystroke(state, QStringLiteral("s")));
        st.PauseTiming();
        // The new state becomes the base of the next round, so two successive states differ by
        // just one renamed account. The move comes after the keystroke and outside the timing.
        previous = std::move(state);
        st.ResumeTiming();
    }
    st.counters["items"] = static_cast<double>(previous.internetAccounts.size() + previous.secureCodes.size() +
                                               previous.folders.size());
}
// The count is fixed because the rebuild is not timed: left to itself, the library would repeat
// until the short timed parts added up, with a full rebuild each time.
BENCHMARK(BM_FirstKeystrokeAfterRebuild)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LaterKeystroke(benchmark::State& st) {
    const ProVaultStateUnlocked state = ProVaultStateUnlocked::rebuild(searchBenchContent(), searchBenchSharedVaults());
    // Takes the cost of the first keystroke out of the measurement; the loop then sees only a
    // state already searched.
    keystroke(state, QStringLiteral("s"));
    qsizetype n = 0;
    // Cycles through the nine terms, so the reported time is an average over narrow, wide and
    // empty results, not the time of one term.
    for (auto _ : st) benchmark::DoNotOptimize(keystroke(state, kTyped[n++ % kTyped.size()]));
}
BENCHMARK(BM_LaterKeystroke)->Unit(benchmark::kMillisecond);

// The first keystroke after an unlock: no earlier state, every key made now.
void BM_FirstKeystrokeAfterUnlock(benchmark::State& st) {
    const RawProVaultContent content = searchBenchContent();
    const auto shared = searchBenchSharedVaults();
    for (auto _ : st) {
        st.PauseTiming();
        // No previous state is passed, so nothing can be taken over from an earlier round, even
        // though the content is the same each time.
        const ProVaultStateUnlocked state = ProVaultStateUnlocked::rebuild(content, shared);
        st.ResumeTiming();
        benchmark::DoNotOptimize(keystroke(state, QStringLiteral("s")));
    }
}
BENCHMARK(BM_FirstKeystrokeAfterUnlock)->Unit(benchmark::kMillisecond)->Iterations(3);

// The rebuild itself, one account changed, at the same size (search keys of
// the changed elements included).
void BM_RebuildAfterOneChange(benchmark::State& st) {
    RawProVaultContent content = searchBenchContent();
    const auto shared = searchBenchSharedVaults();
    ProVaultStateUnlocked previous = ProVaultStateUnlocked::rebuild(content, shared);
    keystroke(previous, QStringLiteral("s"));
    int round = 0;
    for (auto _ : st) {
        st.PauseTiming();
        content.internetAccountList[static_cast<std::size_t>(round * 7919 % kAccounts)].name =
            QStringLiteral("Renamed %1").arg(round);
        ++round;
        st.ResumeTiming();
        // Here the rebuild is inside the timing and the renaming outside it, the reverse of
        // BM_FirstKeystrokeAfterRebuild.
        ProVaultStateUnlocked state = ProVaultStateUnlocked::rebuild(content, shared, &previous);
        st.PauseTiming();
        previous = std::move(state);
        st.ResumeTiming();
    }
}
BENCHMARK(BM_RebuildAfterOneChange)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
