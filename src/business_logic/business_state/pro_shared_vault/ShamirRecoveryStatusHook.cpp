/*
 * Mirrors three observable values of one Pro vault's orchestrator into plain members and emits
 * changed() when the copy differs. A change of the vault list leads to followOrchestrator(), which
 * moves the subscriptions to the orchestrator now at the index; a change of one of its values
 * leads straight to refresh(), which copies them.
 */
#include "business_logic/business_state/pro_shared_vault/ShamirRecoveryStatusHook.h"

#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"

UseShamirRecoveryStatus::UseShamirRecoveryStatus(int64_t vaultIndex, QObject* parent)
    : QObject(parent), m_vaultIndex(vaultIndex) {
    // Fills the members before the constructor returns; a changed() emitted here reaches nobody,
    // as nothing can be connected yet.
    followOrchestrator();
    m_vaultList = vaultListOrchestrator().subscribe([this](const VaultDescriptionList&) { followOrchestrator(); });
}

void UseShamirRecoveryStatus::followOrchestrator() {
    const ProVaultOrchestratorPtr orchestrator = proVault(m_vaultIndex);
    // Same control block: the same orchestrator (a weak pointer keeps its block).
    const bool same = !m_orchestrator.owner_before(orchestrator) && !orchestrator.owner_before(m_orchestrator);
    // m_following lets the first call through: with no vault at the index, two empty pointers
    // already compare as the same.
    if (m_following && same && m_hasVault == static_cast<bool>(orchestrator)) return;
    m_following = true;
    m_orchestrator = orchestrator;
    // Dropped explicitly because without a new orchestrator no assignment below would replace
    // them.
    m_statusSubscription.unsubscribe();
    m_fetchedAtSubscription.unsubscribe();
    m_failedSubscription.unsubscribe();
    if (orchestrator) {
        m_statusSubscription = orchestrator->shamirRecoveryStatus.subscribe(
            [this](const std::shared_ptr<const ShamirRecoveryStatus>&) { refresh(); });
        m_fetchedAtSubscription = orchestrator->shamirRecoveryStatusFetchedAt.subscribe(
            [this](const std::optional<DateTimeValue>&) { refresh(); });
        m_failedSubscription =
            orchestrator->shamirRecoveryStatusFetchFailed.subscribe([this](const bool&) { refresh(); });
    }
    // Takes over the new orchestrator's present values, or the defaults, without waiting for one
    // of them to change.
    refresh();
}

void UseShamirRecoveryStatus::refresh() {
    // The lock keeps the orchestrator alive while its values are read; between calls this object
    // does not own it.
    const ProVaultOrchestratorPtr orchestrator = m_orchestrator.lock();
    const bool hasVault = static_cast<bool>(orchestrator);
    std::shared_ptr<const ShamirRecoveryStatus> status =
        orchestrator ? orchestrator->shamirRecoveryStatus.value() : nullptr;
    std::optional<DateTimeValue> fetchedAt =
        orchestrator ? orchestrator->shamirRecoveryStatusFetchedAt.value() : std::nullopt;
    const bool failed = orchestrator && orchestrator->shamirRecoveryStatusFetchFailed.value();
    // The status is compared by pointer, so a new object counts as a change even with equal
    // content.
    if (hasVault == m_hasVault && status == m_status && fetchedAt == m_fetchedAt && failed == m_fetchFailed) return;
    m_hasVault = hasVault;
    m_status = std::move(status);
    m_fetchedAt = std::move(fetchedAt);
    m_fetchFailed = failed;
    emit changed();
}
