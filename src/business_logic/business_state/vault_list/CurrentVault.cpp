/*
 * Holds the current vault and what is derived from it as cascade values that feed one another: the
 * description is looked up from the current vault and the vault list, and the name is taken from
 * that description. Each value is a function-local static built at first use, and asking for its
 * dependencies' indices builds those first.
 */
#include "business_logic/business_state/vault_list/CurrentVault.h"

#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"

#include <functional>

std::size_t std::hash<CurrentVault>::operator()(const CurrentVault& vault) const noexcept {
    const std::size_t first = std::hash<int64_t>()(vault.index);
    // The kind counts as well as the index, as it does in operator==.
    return first ^ (std::hash<bool>()(vault.isPro) + 0x9e3779b97f4a7c15ULL + (first << 6) + (first >> 2));
}

CascadeValueNotifier<std::optional<CurrentVault>>& currentVault() {
    static CascadeValueNotifier<std::optional<CurrentVault>> value(std::nullopt, {}, {},
                                                                   QStringLiteral("currentVault"));
    return value;
}

void setCurrentVault(int64_t index, bool isPro) { currentVault().setValue(CurrentVault{index, isPro}); }

CascadeValueNotifier<int>& vaultStateUpdateCounter() {
    static CascadeValueNotifier<int> value(0, {}, {}, QStringLiteral("vaultStateUpdateCounter"));
    return value;
}

void vaultStateDidUpdate() {
    const int counter = vaultStateUpdateCounter().value();
    // Only a difference from the last value matters, so the count may wrap: 100 gives 101, and 101
    // gives 0.
    vaultStateUpdateCounter().setValue(counter <= 100 ? counter + 1 : 0);
}

CascadeValueNotifier<std::optional<VaultPublicDescription>>& currentVaultDescriptionState() {
    static CascadeValueNotifier<std::optional<VaultPublicDescription>> value(
        std::nullopt,
        []() -> std::optional<VaultPublicDescription> {
            const std::optional<CurrentVault> vault = currentVault().value();
            if (!vault) return std::nullopt;
            for (const VaultPublicDescription& description : *vaultListOrchestrator().value()) {
                const bool isPro = std::holds_alternative<ProVaultPublicDescription>(description);
                // An index alone does not settle the match: with Pro vault 2 current, a personal
                // vault of index 2 is passed over. When nothing in the list matches, the
                // description is none although a vault is current.
                if (isPro == vault->isPro && vaultIndexOf(description) == vault->index) return description;
            }
            return std::nullopt;
        },
        {currentVault().cascadeIdx(), vaultListOrchestrator().cascadeIdx()},
        QStringLiteral("currentVaultDescriptionState"));
    return value;
}

CascadeValueNotifier<QString>& currentVaultNameState() {
    static CascadeValueNotifier<QString> value(
        QString(),
        [] {
            const std::optional<VaultPublicDescription>& description = currentVaultDescriptionState().value();
            return description ? vaultDisplayName(*description) : QString();
        },
        {currentVaultDescriptionState().cascadeIdx(), vaultListOrchestrator().cascadeIdx()},
        QStringLiteral("currentVaultNameState"));
    return value;
}
