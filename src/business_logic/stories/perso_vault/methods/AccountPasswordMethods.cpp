// Password occurrences: how many internet accounts of the unlocked vault (its
// own and its shared vaults') use each password.

#include "business_logic/stories/perso_vault/PersoVaultEngine.h"

void PersoVaultEngine::recomputePasswordOccurenceMap() {
    const PersoVaultStateUnlockedPtr state = unlockedState();
    if (!state) return;
    QHash<QString, int64_t> occurrences;
    occurrences.reserve(static_cast<qsizetype>(state->internetAccounts.size()));
    for (const InternetAccountStatePtr& account : state->internetAccounts) {
        const QString& password = account->password();
        if (!password.isEmpty()) ++occurrences[password];
    }
    passwordOccurences = std::move(occurrences);
}

int64_t PersoVaultEngine::getPasswordOccurencesCount(const QString& password) const {
    return passwordOccurences.value(password, 0);
}
