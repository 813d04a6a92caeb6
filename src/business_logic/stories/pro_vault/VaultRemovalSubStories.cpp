#include "business_logic/stories/pro_vault/VaultRemovalSubStories.h"

#include "business_logic/business_state/app_indicators/SyncLock.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/platform_and_web_services/api/pro/TessarynProApi.h"
#include "business_logic/platform_and_web_services/local_filesystem/TessarynFiles.h"
#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/SimpleStorage.h"
#include "business_logic/platform_and_web_services/platform/BiometryPersistor.h"
#include "business_logic/services/foundation/AsyncLock.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"
#include "business_logic/stories/pro_vault/ProVaultEngine.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

namespace {

std::function<void(int64_t)>& removalBeforeClearingHook() {
    static std::function<void(int64_t)> hook;
    return hook;
}

int64_t removalEntryIndex(const PersoVaultPublicDescription& d) { return d.index; }
int64_t removalEntryIndex(const ProVaultPublicDescription& d) { return d.index(); }

// Takes the entry of that index out of the list; none when it holds none.
template <class Description>
std::optional<std::pair<std::size_t, Description>> removalTakeEntry(std::vector<Description>& list, int64_t vaultIndex) {
    const auto found = std::find_if(list.begin(), list.end(),
                                    [vaultIndex](const Description& d) { return removalEntryIndex(d) == vaultIndex; });
    if (found == list.end()) return std::nullopt;
    std::pair<std::size_t, Description> taken{static_cast<std::size_t>(std::distance(list.begin(), found)), *found};
    list.erase(found);
    return taken;
}

// Puts a taken entry back where it was, unless the list holds that index again.
template <class Description>
void removalPutEntryBack(std::vector<Description>& list, const std::pair<std::size_t, Description>& entry) {
    const int64_t vaultIndex = removalEntryIndex(entry.second);
    if (std::any_of(list.begin(), list.end(), [vaultIndex](const Description& d) { return removalEntryIndex(d) == vaultIndex; })) {
        return;
    }
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(entry.first, list.size())), entry.second);
}

// Writes the live vault list without the vault's entry of that kind. The live
// list changes before the write, so that a write queued after this one (a
// configuration refresh) never brings the entry back; a failed write puts the
// entry back in memory and passes on. Nothing is written when the list holds
// no such entry.
template <class Description>
QCoro::Task<> removalWriteListWithout(int64_t vaultIndex, std::vector<Description> PersistableVaultList::* member) {
    VaultListOrchestrator& vaultList = vaultListOrchestrator();
    PersistableVaultList without = vaultList.rawVaultList();
    const std::optional<std::pair<std::size_t, Description>> taken = removalTakeEntry(without.*member, vaultIndex);
    if (!taken) co_return;
    vaultList.setRawVaultList(std::move(without));
    std::exception_ptr failure;
    try {
        auto writing = vaultList.persist();
        co_await std::move(writing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    PersistableVaultList restored = vaultList.rawVaultList();
    removalPutEntryBack(restored.*member, *taken);
    vaultList.setRawVaultList(std::move(restored));
    std::rethrow_exception(failure);
}

// The orchestrator locked: the real lock for a vault that is open or holds a
// session (the server is told); otherwise the end of a running section of
// syncLock is waited for and the client's password dropped, without a request.
QCoro::Task<> removalLockProVault(ProVaultOrchestratorPtr orchestrator, const SyncScope* outer) {
    const auto engine = std::dynamic_pointer_cast<ProVaultEngine>(orchestrator);
    const std::shared_ptr<TessarynProApi> api = orchestrator->proApi();
    const bool holdsSession = api && api->deviceSession().has_value();
    if (orchestrator->unlockedState() || holdsSession || !engine) {
        if (outer && engine) {
            co_await engine->lock(*outer);
        } else {
            co_await orchestrator->lock();
        }
        co_return;
    }
    if (outer) {
        SyncScope scope = co_await outer->nested();
    } else {
        SyncScope scope = co_await syncLock().acquire();
    }
    if (api) api->clearMasterPassword();
}

QCoro::Task<> removeProVaultLocally(int64_t vaultIndex, const SyncScope* outer) {
    if (const ProVaultOrchestratorPtr orchestrator = proVault(vaultIndex)) {
        auto locking = removalLockProVault(orchestrator, outer);
        co_await std::move(locking);
    }

    auto writing = removalWriteListWithout(vaultIndex, &PersistableVaultList::proVaultList);
    co_await std::move(writing);
    VaultListOrchestrator& vaultList = vaultListOrchestrator();
    vaultList.proVaultOrchestrators.erase(vaultIndex);
    vaultList.recomputeState();

    co_await subStoryClearAllLocalVaultData(vaultIndex);
}

}  // namespace

QCoro::Task<> subStoryClearAllLocalVaultData(int64_t vaultIndex) {
    if (const auto& hook = removalBeforeClearingHook()) hook(vaultIndex);
    // The biometric set-up first: undoing it writes the vault's "uses biometry"
    // setting, which the settings purge then removes with the others.
    co_await BiometryPersistor::unsetupBiometry(vaultIndex);
    co_await SimpleStorage::deleteAllSettingsAssociatedWithVault(vaultIndex);
    TessarynFiles::deleteAllFilesStartingWith(QStringLiteral("vault") + QString::number(vaultIndex) +
                                              QStringLiteral("."));
}

QCoro::Task<> subStoryDeleteProVaultFromVaultListAndLocalData(int64_t vaultIndex) {
    co_await removeProVaultLocally(vaultIndex, nullptr);
}

QCoro::Task<> subStoryDeleteProVaultFromVaultListAndLocalData(int64_t vaultIndex, const SyncScope& outer) {
    co_await removeProVaultLocally(vaultIndex, &outer);
}

QCoro::Task<> subStoryDeletePersoVaultFromVaultListAndLocalData(int64_t vaultIndex) {
    if (const PersoVaultOrchestratorPtr orchestrator = personalVault(vaultIndex)) {
        if (const auto engine = std::dynamic_pointer_cast<PersoVaultEngine>(orchestrator)) {
            auto locking = engine->lockAndWait();
            co_await std::move(locking);
        } else {
            auto locking = orchestrator->lock();
            co_await std::move(locking);
        }
    }

    auto writing = removalWriteListWithout(vaultIndex, &PersistableVaultList::persoVaultList);
    co_await std::move(writing);
    VaultListOrchestrator& vaultList = vaultListOrchestrator();
    vaultList.persoVaultOrchestrators.erase(vaultIndex);
    vaultList.recomputeState();

    co_await subStoryClearAllLocalVaultData(vaultIndex);
}

void setBeforeLocalVaultDataClearedForTests(std::function<void(int64_t vaultIndex)> hook) {
    removalBeforeClearingHook() = std::move(hook);
}
