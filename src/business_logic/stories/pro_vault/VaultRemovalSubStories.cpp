#include "business_logic/stories/pro_vault/VaultRemovalSubStories.h"

#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/platform_and_web_services/local_filesystem/TessarynFiles.h"
#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/SimpleStorage.h"
#include "business_logic/platform_and_web_services/platform/BiometryPersistor.h"
#include "business_logic/services/foundation/AsyncLock.h"
#include "business_logic/stories/pro_vault/ProVaultEngine.h"

#include <algorithm>

namespace {

// The removal, its lock nested in outer when given.
QCoro::Task<> removeProVaultLocally(int64_t vaultIndex, const SyncScope* outer) {
    if (const ProVaultOrchestratorPtr orchestrator = proVault(vaultIndex)) {
        const auto engine = std::dynamic_pointer_cast<ProVaultEngine>(orchestrator);
        if (outer && engine) {
            co_await engine->lock(*outer);
        } else {
            co_await orchestrator->lock();
        }
    }

    co_await subStoryClearAllLocalVaultData(vaultIndex);

    // Taken from the live list just before it is written, so that a change
    // made meanwhile (another vault's refresh) is kept.
    VaultListOrchestrator& vaultList = vaultListOrchestrator();
    PersistableVaultList updated = vaultList.rawVaultList();
    std::erase_if(updated.proVaultList,
                  [vaultIndex](const ProVaultPublicDescription& d) { return d.index() == vaultIndex; });
    vaultList.setRawVaultList(std::move(updated));
    co_await vaultList.persist();

    vaultList.proVaultOrchestrators.erase(vaultIndex);
    vaultList.recomputeState();
}

}  // namespace

QCoro::Task<> subStoryClearAllLocalVaultData(int64_t vaultIndex) {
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
