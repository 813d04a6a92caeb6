// Password occurrences: how many internet accounts of the unlocked vault (its
// own and its shared vaults') use each password.

#include "business_logic/stories/perso_vault/PersoVaultEngine.h"

void PersoVaultEngine::recomputePasswordOccurenceMap() {
    const PersoVaultStateUnlockedPtr state = unlockedState();
    if (!state) return;
    passwordOccurences.update(state, state->internetAccounts);
}

int64_t PersoVaultEngine::getPasswordOccurencesCount(const QString& password) const {
    return passwordOccurences.count(password);
}
