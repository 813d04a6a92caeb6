// Rebuilding the state of an unlocked Pro vault: 10,000 internet accounts in
// 500 folders, plus 5 shared vaults (4 regular ones of 200 accounts in 10
// folders each, 1 holding a single shared account). Target: well under 50 ms.

#include "business_logic/external_models/pro_vault_state/ProVaultState.h"
#include "business_logic/external_models/raw_pro_vault_content/RawProVaultContent.h"

#include <benchmark/benchmark.h>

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

RawProVaultContent makeContent() {
    RawProVaultContent c;
    int next = 1;
    for (int f = 0; f < kFolders; ++f) {
        // Half of the folders at the top, the others one level below.
        const QString parent = f < kFolders / 2 ? QStringLiteral("0_0") : QString::number(f - kFolders / 2 + 1);
        c.folderList.push_back(FolderDTO{.id = QString::number(next++), .name = QStringLiteral("Folder %1").arg(f),
                                         .parentID = parent});
    }
    for (int a = 0; a < kAccounts; ++a) c.internetAccountList.push_back(makeAccount(next++, QString::number(a % kFolders + 1)));
    for (int s = 0; s < 100; ++s)
        c.secureCodeList.push_back(SecureCodeDTO{.id = QString::number(next++), .parentID = QStringLiteral("0_0"),
                                                 .name = QStringLiteral("Code"), .code = QStringLiteral("1234")});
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

}  // namespace
