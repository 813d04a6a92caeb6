/*
 * Fills the vault list's orchestrator map with a newly created engine per stored description; of
 * two descriptions sharing an index, the later one stays.
 */
#include "business_logic/stories/perso_vault/StoredPersoVaults.h"

#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"

void createStoredPersoVaultOrchestrators(VaultListOrchestrator& vaultList) {
    for (const PersoVaultPublicDescription& description : vaultList.rawVaultList().persoVaultList) {
        vaultList.persoVaultOrchestrators[description.index] = PersoVaultEngine::create(description);
    }
}
