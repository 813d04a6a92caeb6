// Start-up builds one locked orchestrator per stored personal vault.

#include "business_logic/stories/perso_vault/PersoVaultEngineTestFixture.h"

#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/stories/perso_vault/StoredPersoVaults.h"

using namespace enginetest;

// Seeds the list orchestrator with a raw list, runs the start-up builder on it, and reads the
// resulting map by vault index. The orchestrator is borrowed by reference, so it is reset before
// seeding and again at the end.
TEST_F(EngineTest, StartUpBuildsOneLockedOrchestratorPerStoredPersonalVault) {
    VaultListOrchestrator& vaultList = vaultListOrchestrator();
    vaultList.resetForTests();
    PersistableVaultList stored;
    stored.nextVaultIndex = 9;
    // Indices 4 and 1 are unordered and leave gaps: numbering by position would fail the lookup of
    // 4.
    stored.persoVaultList = {{4, QStringLiteral("Home")}, {1, QStringLiteral("Work")}};
    vaultList.setRawVaultList(stored);
    createStoredPersoVaultOrchestrators(vaultList);
    ASSERT_EQ(vaultList.persoVaultOrchestrators.size(), 2u);
    for (const auto& [index, orchestrator] : vaultList.persoVaultOrchestrators) {
        ASSERT_TRUE(orchestrator);
        EXPECT_EQ(orchestrator->index(), index);
        EXPECT_FALSE(orchestrator->value()->isUnlocked());
    }
    EXPECT_EQ(vaultList.persoVaultOrchestrators.at(4)->description().name, QStringLiteral("Home"));
    vaultList.resetForTests();
}
