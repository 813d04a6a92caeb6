// Rebuilding the state of an unlocked Pro vault: 10,000 internet accounts in
// 500 folders, plus 5 shared vaults (4 regular ones of 200 accounts in 10
// folders each, 1 holding a single shared account). Target: well under 50 ms.
//
// Searching the state of a vault of 100,000 items (97,000 accounts in 5,000
// folders, 2,000 secure codes, the same shared vaults): the first keystroke
// after a rebuild of the state (one account changed; target 16 ms), later
// keystrokes (5 ms), the first keystroke after an unlock and the rebuild
// itself. A keystroke folds the typed text and keeps the elements whose name
// or address keys contain it.

#include "business_logic/external_models/pro_vault_state/ProVaultState.h"
#include "business_logic/external_models/raw_pro_vault_content/RawProVaultContent.h"
#include "business_logic/services/search/PrepareForSearchMatch.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int kAccounts = 10000;
constexpr int kFolders = 500;

InternetAccountDTO makeAccount(int id, const QString& parent) {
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

RawProVaultContent makeContent(int accounts = kAccounts, int folders = kFolders, int codes = 100) {
    RawProVaultContent c;
    int next = 1;
    for (int f = 0; f < folders; ++f) {
        // Half of the folders at the top, the others one level below.
        const QString parent = f < folders / 2 ? QStringLiteral("0_0") : QString::number(f - folders / 2 + 1);
        c.folderList.push_back(FolderDTO{.id = QString::number(next++), .name = QStringLiteral("Folder %1").arg(f),
                                         .parentID = parent});
    }
    for (int a = 0; a < accounts; ++a) c.internetAccountList.push_back(makeAccount(next++, QString::number(a % folders + 1)));
    for (int s = 0; s < codes; ++s)
        c.secureCodeList.push_back(SecureCodeDTO{.id = QString::number(next++), .parentID = QStringLiteral("0_0"),
                                                 .name = QStringLiteral("Code %1").arg(s), .code = QStringLiteral("1234")});
    c.lastElementIndex = next;
    c.sharedVaultParentMap = QMap<QString, QString>{};
    for (int s = 1; s <= 5; ++s) c.sharedVaultParentMap->insert(QString::number(100 + s), QString::number(s * 7));
    return c;
}

struct SharedLists {
    int64_t id;
    std::vector<FolderDTO> folders;
    std::vector<InternetAccountDTO> accounts;
    bool oneElement;
};

std::vector<SharedLists> makeSharedLists() {
    std::vector<SharedLists> out;
    for (int s = 1; s <= 5; ++s) {
        SharedLists l{100 + s, {}, {}, s == 5};
        if (l.oneElement) {
            l.accounts.push_back(makeAccount(1, QStringLiteral("0_0")));
        } else {
            for (int f = 1; f <= 10; ++f)
                l.folders.push_back(FolderDTO{.id = QString::number(f), .name = QStringLiteral("Shared %1").arg(f),
                                              .parentID = QStringLiteral("0_0")});
            for (int a = 0; a < 200; ++a) l.accounts.push_back(makeAccount(11 + a, QString::number(a % 10 + 1)));
        }
        out.push_back(std::move(l));
    }
    return out;
}

std::vector<ProSharedVaultState> makeSharedStates(const std::vector<SharedLists>& lists) {
    std::vector<ProSharedVaultState> out;
    out.reserve(lists.size());
    for (const SharedLists& l : lists)
        out.push_back(ProSharedVaultState::fromLists(l.id, QStringLiteral("Shared"), l.folders, l.accounts, {}, {},
                                                     l.oneElement));
    return out;
}

// What the engine does at every change: the shared vaults' states, then the vault's.
void BM_RebuildFullProState(benchmark::State& st) {
    const RawProVaultContent content = makeContent();
    const std::vector<SharedLists> lists = makeSharedLists();
    for (auto _ : st) {
        const auto shared = makeSharedStates(lists);
        ProVaultStateUnlocked state = ProVaultStateUnlocked::rebuild(content, shared);
        benchmark::DoNotOptimize(state.internetAccounts.data());
    }
    st.counters["accounts"] = static_cast<double>(kAccounts);
}
BENCHMARK(BM_RebuildFullProState)->Unit(benchmark::kMillisecond);

// The merge alone, shared vault states already built.
void BM_RebuildProStateOnly(benchmark::State& st) {
    const RawProVaultContent content = makeContent();
    const auto shared = makeSharedStates(makeSharedLists());
    for (auto _ : st) {
        ProVaultStateUnlocked state = ProVaultStateUnlocked::rebuild(content, shared);
        benchmark::DoNotOptimize(state.internetAccounts.data());
    }
}
BENCHMARK(BM_RebuildProStateOnly)->Unit(benchmark::kMillisecond);

// The search keys of every account, computed once per new state.
void BM_SearchKeysOfRebuiltState(benchmark::State& st) {
    const RawProVaultContent content = makeContent();
    const auto shared = makeSharedStates(makeSharedLists());
    for (auto _ : st) {
        ProVaultStateUnlocked state = ProVaultStateUnlocked::rebuild(content, shared);
        for (const auto& a : state.internetAccounts) {
            benchmark::DoNotOptimize(a->searchableName().size());
            benchmark::DoNotOptimize(a->searchableUrls().size());
        }
    }
}
BENCHMARK(BM_SearchKeysOfRebuiltState)->Unit(benchmark::kMillisecond);

// hasSharedVaultChild from the top of the same vault (every folder explored).
void BM_HasSharedVaultChild(benchmark::State& st) {
    const ProVaultStateUnlocked state = ProVaultStateUnlocked::rebuild(makeContent(), makeSharedStates(makeSharedLists()));
    for (auto _ : st) benchmark::DoNotOptimize(state.hasSharedVaultChild(QStringLiteral("250")));
}
BENCHMARK(BM_HasSharedVaultChild)->Unit(benchmark::kMicrosecond);

// ---- Search at 100,000 items ----

constexpr int kSearchAccounts = 97'000;

RawProVaultContent searchContent() { return makeContent(kSearchAccounts, 5'000, 2'000); }

// The keystroke: fold the typed text, keep the elements whose name or address
// keys contain it, in the state's search key buffer.
std::size_t keystroke(const ProVaultStateUnlocked& state, const QString& typed) {
    const std::string term = prepareForSearchMatch(typed).toStdString();
    const SearchKeyIndex& keys = state.searchKeys();
    std::vector<char> kept(keys.size(), 0);
    keys.markContaining(SearchKeyIndex::Field::name, term, kept);
    keys.markContaining(SearchKeyIndex::Field::address, term, kept);
    return static_cast<std::size_t>(std::count(kept.begin(), kept.end(), 1));
}

// States rebuilt one after the other, one account renamed before each rebuild;
// `measure` is timed with the state just rebuilt, or the rebuild itself. Each
// rebuild is given the state it replaces unless `alone`.
template <class Measure>
void afterEachChange(benchmark::State& st, bool timeTheRebuild, Measure measure, bool alone = false) {
    RawProVaultContent content = searchContent();
    const auto shared = makeSharedStates(makeSharedLists());
    ProVaultStateUnlocked previous = ProVaultStateUnlocked::rebuild(content, shared);
    keystroke(previous, QStringLiteral("s"));  // the user has searched
    int round = 0;
    for (auto _ : st) {
        st.PauseTiming();
        content.internetAccountList[static_cast<std::size_t>(round * 7919 % kSearchAccounts)].name =
            QStringLiteral("Renamed %1").arg(round);
        ++round;
        if (timeTheRebuild) st.ResumeTiming();
        ProVaultStateUnlocked state = ProVaultStateUnlocked::rebuild(content, shared, alone ? nullptr : &previous);
        if (!timeTheRebuild) st.ResumeTiming();
        measure(state);
        st.PauseTiming();
        previous = std::move(state);
        st.ResumeTiming();
    }
    st.counters["items"] = static_cast<double>(previous.internetAccounts.size() + previous.secureCodes.size() +
                                               previous.folders.size() + previous.connectorAccounts.size());
}

void BM_FirstKeystrokeAfterRebuild(benchmark::State& st) {
    afterEachChange(st, false, [](const ProVaultStateUnlocked& state) {
        benchmark::DoNotOptimize(keystroke(state, QStringLiteral("s")));
    });
}
BENCHMARK(BM_FirstKeystrokeAfterRebuild)->Unit(benchmark::kMillisecond)->Iterations(5);

// The rebuild itself, with the search keys (taken over from the state replaced,
// the changed element's made), and without them (not given the state replaced).
void BM_RebuildAfterOneChange(benchmark::State& st) {
    afterEachChange(st, true, [](const ProVaultStateUnlocked& state) { benchmark::DoNotOptimize(&state); },
                    st.range(0) == 0);
}
BENCHMARK(BM_RebuildAfterOneChange)->ArgName("withKeys")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_LaterKeystroke(benchmark::State& st) {
    const QStringList typed{QStringLiteral("s"), QStringLiteral("si"), QStringLiteral("sit"), QStringLiteral("site"),
                            QStringLiteral("site4"), QStringLiteral("site42"), QStringLiteral("Account 9"),
                            QStringLiteral("zzz"), QStringLiteral("example")};
    const ProVaultStateUnlocked state = ProVaultStateUnlocked::rebuild(searchContent(), makeSharedStates(makeSharedLists()));
    keystroke(state, QStringLiteral("s"));
    qsizetype n = 0;
    for (auto _ : st) benchmark::DoNotOptimize(keystroke(state, typed[n++ % typed.size()]));
}
BENCHMARK(BM_LaterKeystroke)->Unit(benchmark::kMillisecond);

// The first keystroke after an unlock: no earlier state, every key made now.
void BM_FirstKeystrokeAfterUnlock(benchmark::State& st) {
    const RawProVaultContent content = searchContent();
    const auto shared = makeSharedStates(makeSharedLists());
    for (auto _ : st) {
        st.PauseTiming();
        const ProVaultStateUnlocked state = ProVaultStateUnlocked::rebuild(content, shared);
        st.ResumeTiming();
        benchmark::DoNotOptimize(keystroke(state, QStringLiteral("s")));
    }
}
BENCHMARK(BM_FirstKeystrokeAfterUnlock)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
