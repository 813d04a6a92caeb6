/*
 * Answers small questions about vaults by finding the vault's orchestrator or description and
 * falling back to an empty answer when there is none. Two answers are observable values recomputed
 * from shared state, and the other two are plain functions that work from their arguments at each
 * call.
 */
#include "business_logic/business_state/vault_values/VaultValues.h"

#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"

#include <variant>

CascadeValueNotifier<std::shared_ptr<const QStringList>>& devicesWithDifferentMasterPasswordState() {
    static CascadeValueNotifier<std::shared_ptr<const QStringList>> value(
        std::make_shared<const QStringList>(),
        [] {
            // The orchestrator is looked up at every recompute, not kept, so one that has left the
            // map is no longer asked.
            const std::optional<CurrentVault>& vault = currentVault().value();
            if (!vault || vault->isPro) return std::make_shared<const QStringList>();
            const PersoVaultOrchestratorPtr orchestrator = personalVault(vault->index);
            if (!orchestrator) return std::make_shared<const QStringList>();
            return std::make_shared<const QStringList>(orchestrator->getDevicesHavingOtherMasterPassword());
        },
        {currentVault().cascadeIdx(), vaultStateUpdateCounter().cascadeIdx()},
        QStringLiteral("devicesWithDifferentMasterPasswordState"));
    return value;
}

CascadeValueNotifier<std::optional<QString>>& defaultEmailForSupportForm() {
    static CascadeValueNotifier<std::optional<QString>> value(
        std::nullopt,
        []() -> std::optional<QString> {
            const std::optional<CurrentVault>& vault = currentVault().value();
            if (!vault || !vault->isPro) return std::nullopt;
            const ProVaultOrchestratorPtr orchestrator = proVault(vault->index);
            if (!orchestrator) return std::nullopt;
            // The update counter is a dependency below, so this is read again when the counter
            // changes even if the same vault stays current.
            return orchestrator->description().email();
        },
        {currentVault().cascadeIdx(), vaultStateUpdateCounter().cascadeIdx()},
        QStringLiteral("defaultEmailForSupportForm"));
    return value;
}

bool hasPassword(const CurrentVault& vault) {
    if (vault.isPro) return true;
    const PersoVaultOrchestratorPtr orchestrator = personalVault(vault.index);
    // The pointer is tested first, so a missing orchestrator gives false instead of a null access.
    return orchestrator && orchestrator->hasPassword();
}

std::optional<QString> vaultEmailByIndex(const std::vector<VaultPublicDescription>& descriptions,
                                         std::optional<int64_t> index) {
    if (!index) return std::nullopt;
    for (const VaultPublicDescription& description : descriptions) {
        if (vaultIndexOf(description) != *index) continue;
        if (const auto* pro = std::get_if<ProVaultPublicDescription>(&description)) return pro->email();
        // The first description with the index decides. With personal vault 1 and Pro vault 2,
        // index 2 gives the Pro vault's address and index 1 ends here with none.
        return std::nullopt;
    }
    return std::nullopt;
}
