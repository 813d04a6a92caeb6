// The internet-account list of the current vault recomputed after one state
// change of that vault (a rebuild publishing a new state with the same
// accounts), the ratings already cached by a first computation. Target: under
// 20 ms at 10,000 accounts, and 100,000 accounts within 12x of 10,000. The
// second benchmark renews every account object, as a replay of the log does.

#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/business_state/vault_list/FakeVaultOrchestrators.h"
#include "business_logic/business_state/vault_list/VaultContentLists.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"

#include <benchmark/benchmark.h>

namespace {

PersoVaultStatePtr benchState(const std::vector<InternetAccountStatePtr>& accounts) {
    return std::make_shared<const PersoVaultStateUnlocked>(
        std::vector<CreditCardDTO>{}, std::vector<IbanDTO>{}, std::vector<DeviceDTO>{}, std::vector<FolderStatePtr>{},
        std::vector<SecureCodeStatePtr>{}, accounts, std::vector<ConnectorAccountStatePtr>{},
        std::vector<TrustedContactDTO>{}, InsertionOrderedMap<SharedVaultDTO>{});
}

std::vector<InternetAccountStatePtr> benchAccounts(int count) {
    std::vector<InternetAccountStatePtr> accounts;
    accounts.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        InternetAccountState::Fields fields;
        fields.id = QString::number(i);
        fields.name = QStringLiteral("Account %1").arg(i);
        fields.parentID = QStringLiteral("0_0");
        fields.urls = {QStringLiteral("https://site%1.example/login").arg(i)};
        fields.login = QStringLiteral("user%1@example.com").arg(i);
        // One password in ten reused by another account.
        fields.password = QStringLiteral("Pw-%1-k8#q").arg(i % 10 == 1 ? i - 1 : i);
        accounts.push_back(std::make_shared<const InternetAccountState>(fields));
    }
    return accounts;
}

// Each state published holds the same account objects (renewed: a rebuild
// that makes new objects with the same content, as the replay of the log does).
void runAccountListBench(benchmark::State& state, bool renewed) {
    const auto count = static_cast<int>(state.range(0));
    const std::vector<InternetAccountStatePtr> accounts = benchAccounts(count);
    auto orchestrator = vaultlisttest::FakePersoOrchestrator::make(1, QStringLiteral("Bench"));
    vaultListOrchestrator().setRawVaultList(PersistableVaultList{2, {{1, QStringLiteral("Bench")}}, {}});
    vaultListOrchestrator().persoVaultOrchestrators[1] = orchestrator;
    internetAccountListState();
    setCurrentVault(1, false);
    orchestrator->publish(benchState(accounts));  // rates every account once
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<InternetAccountStatePtr> copies;
        if (renewed) {
            copies.reserve(accounts.size());
            for (const InternetAccountStatePtr& account : accounts) copies.push_back(account->copyWith({}));
        }
        PersoVaultStatePtr next = benchState(renewed ? copies : accounts);
        copies.clear();
        state.ResumeTiming();
        orchestrator->publish(std::move(next));
        benchmark::DoNotOptimize(internetAccountListState().value()->size());
    }
    currentVault().setValue(std::nullopt);
    orchestrator->publish(std::make_shared<const PersoVaultStateLocked>());
    vaultListOrchestrator().persoVaultOrchestrators.clear();
}

void BM_InternetAccountListAfterStateChange(benchmark::State& state) { runAccountListBench(state, false); }
BENCHMARK(BM_InternetAccountListAfterStateChange)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same after a rebuild whose accounts are all new objects.
void BM_InternetAccountListAfterRebuild(benchmark::State& state) { runAccountListBench(state, true); }
BENCHMARK(BM_InternetAccountListAfterRebuild)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
