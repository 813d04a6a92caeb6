/*
 * Works out the user's access level on an element from the current vault's engine and can keep it
 * up to date. With listen, both subscriptions lead to refresh(), which reads again through
 * useAccessLevel and signals only a level that differs.
 */
#include "business_logic/stories/shared_vault/shared_folder/UseAccessLevel.h"

#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"
#include "business_logic/stories/pro_vault/ProVaultEngine.h"

#include <optional>
#include <utility>

AccessLevel useAccessLevel(const QString& elementId) {
    const std::optional<CurrentVault> vault = currentVault().value();
    if (!vault) return BlindAccess;
    if (vault->isPro) {
        // The cast gives null for a missing orchestrator as for one of another type; both end in
        // BlindAccess.
        const auto engine = std::dynamic_pointer_cast<const ProVaultEngine>(proVault(vault->index));
        return engine ? engine->accessLevel(elementId) : BlindAccess;
    }
    const auto engine = std::dynamic_pointer_cast<const PersoVaultEngine>(personalVault(vault->index));
    return engine ? engine->accessLevel(elementId) : BlindAccess;
}

// m_level is computed from m_elementId, not from the moved-from parameter. This needs m_elementId
// declared before m_level in the class.
UseAccessLevel::UseAccessLevel(QString elementId, bool listen, QObject* parent)
    : QObject(parent), m_elementId(std::move(elementId)), m_level(useAccessLevel(m_elementId)) {
    if (!listen) return;
    m_vaultSubscription = currentVault().subscribe([this](const std::optional<CurrentVault>&) { refresh(); });
    m_stateSubscription = vaultStateUpdateCounter().subscribe([this](const int&) { refresh(); });
}

void UseAccessLevel::refresh() {
    const AccessLevel previous = m_level;
    m_level = useAccessLevel(m_elementId);
    if (m_level != previous) emit changed();
}
