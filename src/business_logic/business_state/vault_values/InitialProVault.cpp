/*
 * Passes the index of a Pro vault from the code that names it to the hook that opens it. The index
 * and a counter are two shared values: the hook listens to the counter only, then reads the index
 * and looks it up in the published vault list.
 */
#include "business_logic/business_state/vault_values/InitialProVault.h"

#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/services/foundation/ErrorReporter.h"

#include <utility>
#include <variant>

ObservableValue<std::optional<int64_t>>& initialProVaultIndexNotifier() {
    static ObservableValue<std::optional<int64_t>> value(std::nullopt, QStringLiteral("initialProVaultIndexNotifier"));
    return value;
}

ObservableValue<int64_t>& initialProVaultIndexCounterNotifier() {
    static ObservableValue<int64_t> value(0, QStringLiteral("initialProVaultIndexCounterNotifier"));
    return value;
}

void setInitialProVaultIndex(int64_t index) {
    // The index must be set before the counter, whose change makes the hook read it. In the other
    // order the hook would open the previously named vault.
    initialProVaultIndexNotifier().setValue(index);
    initialProVaultIndexCounterNotifier().setValue(initialProVaultIndexCounterNotifier().value() + 1);
}

UseInitialProVault::UseInitialProVault(Callback callback, QObject* parent)
    : QObject(parent), m_callback(std::move(callback)) {
    m_counterSubscription = initialProVaultIndexCounterNotifier().subscribe([this](const int64_t&) {
        openInitialProVault();
    });
    // Covers an index named before this object existed.
    openInitialProVault();
}

void UseInitialProVault::openInitialProVault() {
    const std::optional<int64_t> index = initialProVaultIndexNotifier().value();
    if (!index) return;
    for (const VaultPublicDescription& description : *vaultListOrchestrator().value()) {
        const auto* pro = std::get_if<ProVaultPublicDescription>(&description);
        if (pro && pro->index() == *index) {
            if (m_callback) m_callback(*pro);
            return;
        }
    }
    addLog(QStringLiteral("useInitialProVault: no Pro vault with index %1").arg(*index));
}
