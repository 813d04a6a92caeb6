// The level of every process-wide value of the cascade, as its dependency list
// gives it. A value listing a wrong dependency (or missing one) lands on
// another level and fails here.

#include "business_logic/business_state/contacts/TrustedContacts.h"
#include "business_logic/business_state/devices/PersoDevices.h"
#include "business_logic/business_state/search/FolderTreeValues.h"
#include "business_logic/business_state/search/SearchAndFilter.h"
#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/business_state/vault_list/VaultContentLists.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/business_state/vault_values/Biometry.h"
#include "business_logic/business_state/vault_values/LoginSuggestions.h"
#include "business_logic/business_state/vault_values/VaultValues.h"
#include "business_logic/business_state/vault_values/WarningBadge.h"

#include <gtest/gtest.h>

namespace {

// A table row: the label to print on failure, the way to obtain a value's cascade index, and the
// level that index must have. The index itself is not compared, just used as the key for the level
// lookup.
struct CascadeLevel {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing. The
    // state's accessor runs when the loop calls this, not while the table is being built.
    int (*index)();
    // The expected level, from 0 to 3 in this table. A change of dependencies that shifts a
    // value's level needs its row changed too.
    int level;
};

// Walks a hand-written table instead of asking the notifier for its values, so a new process-wide
// value is checked once it has a row here. Levels are read from the shared notifier, the one the
// listed values' indexes belong to.
TEST(CascadeLevelsTest, EveryProcessWideValueSitsAtItsLevel) {
    // Rows are grouped by level, with a blank line between groups. The last group, for example,
    // says that levelOf(flatFolderListState().cascadeIdx()) must give 3. The array's size is
    // deduced, so adding a row needs no count to be updated.
    const CascadeLevel levels[] = {
        {"vaultListOrchestrator", [] { return vaultListOrchestrator().cascadeIdx(); }, 0},
        {"currentVault", [] { return currentVault().cascadeIdx(); }, 0},
        {"vaultStateUpdateCounter", [] { return vaultStateUpdateCounter().cascadeIdx(); }, 0},
        {"paymentSearchQueryState", [] { return paymentSearchQueryState().cascadeIdx(); }, 0},
        {"searchState", [] { return searchState().cascadeIdx(); }, 0},
        {"folderSearchState", [] { return folderSearchState().cascadeIdx(); }, 0},
        {"credentialFilterState", [] { return credentialFilterState().cascadeIdx(); }, 0},
        {"biometryEnabledByVault", [] { return biometryEnabledByVault().cascadeIdx(); }, 0},
        {"persoDeviceStatusesState", [] { return persoDeviceStatusesState().cascadeIdx(); }, 0},

        {"internetAccountListState", [] { return internetAccountListState().cascadeIdx(); }, 1},
        {"secureCodeListState", [] { return secureCodeListState().cascadeIdx(); }, 1},
        {"connectorAccountListState", [] { return connectorAccountListState().cascadeIdx(); }, 1},
        {"folderListState", [] { return folderListState().cascadeIdx(); }, 1},
        {"creditCardListState", [] { return creditCardListState().cascadeIdx(); }, 1},
        {"ibanListState", [] { return ibanListState().cascadeIdx(); }, 1},
        {"currentVaultDescriptionState", [] { return currentVaultDescriptionState().cascadeIdx(); }, 1},
        {"devicesWithDifferentMasterPasswordState",
         [] { return devicesWithDifferentMasterPasswordState().cascadeIdx(); }, 1},
        {"defaultEmailForSupportForm", [] { return defaultEmailForSupportForm().cascadeIdx(); }, 1},
        {"biometryEnabledForCurrentVaultState", [] { return biometryEnabledForCurrentVaultState().cascadeIdx(); }, 1},
        {"trustedContactListState", [] { return trustedContactListState().cascadeIdx(); }, 1},
        {"persoDeviceListState", [] { return persoDeviceListState().cascadeIdx(); }, 1},

        {"filteredPaymentListState", [] { return filteredPaymentListState().cascadeIdx(); }, 2},
        {"filteredCredentials", [] { return filteredCredentials().cascadeIdx(); }, 2},
        {"rootFolderTreeState", [] { return rootFolderTreeState().cascadeIdx(); }, 2},
        {"currentVaultNameState", [] { return currentVaultNameState().cascadeIdx(); }, 2},
        {"warningBadgeState", [] { return warningBadgeState().cascadeIdx(); }, 2},
        {"loginSuggestionsState", [] { return loginSuggestionsState().cascadeIdx(); }, 2},

        {"flatFolderListState", [] { return flatFolderListState().cascadeIdx(); }, 3},
        {"flatFilteredFolderListState", [] { return flatFilteredFolderListState().cascadeIdx(); }, 3},
    };
    // index() is an argument of levelOf, so the state's accessor has returned before its level is
    // looked up. EXPECT rather than ASSERT lets the loop go on after a mismatch and list each
    // misplaced value in one run; the name is needed because the rows all fail from this same
    // line.
    for (const CascadeLevel& value : levels)
        EXPECT_EQ(CascadeStateNotifier::shared().levelOf(value.index()), value.level) << value.name;
}

}  // namespace
