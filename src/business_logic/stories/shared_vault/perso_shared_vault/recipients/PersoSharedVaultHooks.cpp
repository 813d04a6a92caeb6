/*
 * Caches what the access screen needs to know about one element's shared vault and recomputes it
 * whenever the personal vault state signals a change. Both hooks follow the same path: a first
 * refresh in the constructor, then one for each signal of m_state, with changed() emitted only
 * when the result differs. The index is read from the vault's engine, the name and recipients from
 * its unlocked state.
 */
#include "business_logic/stories/shared_vault/perso_shared_vault/recipients/PersoSharedVaultHooks.h"

#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/external_models/element_id/ElementId.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"

#include <memory>
#include <utility>

UseMyRecipientIndex::UseMyRecipientIndex(QString elementId, QObject* parent)
    : QObject(parent), m_elementId(std::move(elementId)), m_state(true) {
    // Runs before the connection and emits nothing, so the owner reads value() once after
    // construction.
    refresh();
    connect(&m_state, &UsePersoVaultState::changed, this, [this] {
        const std::optional<int64_t> previous = m_value;
        refresh();
        if (m_value != previous) emit changed();
    });
}

// Clears first, so that each early return leaves none and not the index from an earlier state.
void UseMyRecipientIndex::refresh() {
    m_value.reset();
    const std::optional<CurrentVault> vault = currentVault().value();
    if (!vault || vault->isPro) return;
    const auto engine = std::dynamic_pointer_cast<PersoVaultEngine>(personalVault(vault->index));
    if (!engine) return;
    if (const PersoSharedVaultOrchestratorPtr* shared =
            engine->sharedVaults.find(elementid::parentSharedVaultID(m_elementId)))
        m_value = (*shared)->myRecipientIndex;
}

UsePersoSharedVault::UsePersoSharedVault(QString elementId, QObject* parent)
    : QObject(parent), m_elementId(std::move(elementId)), m_state(true) {
    refresh();
    connect(&m_state, &UsePersoVaultState::changed, this, [this] {
        const std::optional<SharedVaultDTO> previous = m_value;
        refresh();
        if (m_value != previous) emit changed();
    });
}

void UsePersoSharedVault::refresh() {
    m_value.reset();
    const auto unlocked = std::dynamic_pointer_cast<const PersoVaultStateUnlocked>(m_state.state());
    if (!unlocked) return;
    // The DTO is copied out: the pointer from find must not be kept past the state that holds it.
    if (const SharedVaultDTO* shared = unlocked->sharedVaults.find(elementid::parentSharedVaultID(m_elementId)))
        m_value = *shared;
}
