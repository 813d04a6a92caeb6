/*
 * Collects the pending Shamir recovery requests of the Pro vaults and keeps a list of them current
 * for a QObject listener. The list is read afresh from the orchestrators at every build. The
 * counter's number has no meaning of its own: raising it makes UsePendingShamirRecoveryRequests,
 * which also follows the vault list, build again.
 */
#include "business_logic/business_state/pro_shared_vault/ShamirRecoveryRequestsSummary.h"

#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"

#include <utility>
#include <variant>

ObservableValue<int64_t>& shamirRecoveryRequestsSummaryBuildCounterNotifier() {
    static ObservableValue<int64_t> value(0, QStringLiteral("shamirRecoveryRequestsSummaryBuildCounterNotifier"));
    return value;
}

void incrementShamirRecoveryRequestsSummaryBuildCounter() {
    ObservableValue<int64_t>& counter = shamirRecoveryRequestsSummaryBuildCounterNotifier();
    // Adding 1 gives a value that differs from the last, 4 becoming 5, so subscribers have a
    // change to react to.
    counter.setValue(counter.value() + 1);
}

std::vector<PendingShamirStatus> pendingShamirRecoveryRequests() {
    std::vector<PendingShamirStatus> lines;
    for (const VaultPublicDescription& description : *vaultListOrchestrator().value()) {
        const auto* pro = std::get_if<ProVaultPublicDescription>(&description);
        if (!pro) continue;
        const ProVaultOrchestratorPtr orchestrator = proVault(pro->index());
        if (!orchestrator) continue;
        const std::shared_ptr<const ShamirRecoveryStatus>& status = orchestrator->shamirRecoveryStatus.value();
        // The null test comes first because the variant tests dereference status.
        if (!status || !(std::holds_alternative<MissingShares>(*status) || std::holds_alternative<RecoveryReady>(*status)))
            continue;
        lines.push_back({status, orchestrator->shamirRecoveryStatusFetchedAt.value(), pro->index(),
                         {pro->config().bankName, pro->email()}});
    }
    return lines;
}

// m_requests is filled before the subscriptions exist, so refresh() has a real list to compare
// with from its first call.
UsePendingShamirRecoveryRequests::UsePendingShamirRecoveryRequests(QObject* parent)
    : QObject(parent), m_requests(pendingShamirRecoveryRequests()) {
    m_vaultList = vaultListOrchestrator().subscribe([this](const VaultDescriptionList&) { refresh(); });
    m_counter = shamirRecoveryRequestsSummaryBuildCounterNotifier().subscribe([this](const int64_t&) { refresh(); });
}

void UsePendingShamirRecoveryRequests::refresh() {
    std::vector<PendingShamirStatus> requests = pendingShamirRecoveryRequests();
    // A counter step that alters no line ends here, without a signal.
    if (requests == m_requests) return;
    m_requests = std::move(requests);
    emit changed();
}
