/*
 * Leaves the current vault by notifying the screen first and locking the vault afterwards, waiting
 * for the lock only when the vault is a Pro one. The current vault is read once at the start, so
 * the callback cannot change which vault gets locked.
 */
#include "business_logic/stories/logout/LogoutStory.h"

#include "business_logic/business_state/app_indicators/LoadingState.h"
#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "business_logic/services/foundation/StateError.h"

#include <optional>

QCoro::Task<> storyLogout(std::function<void()> onLoggedOut) {
    const QString story = QStringLiteral("storyLogout");
    addLog(story);
    const std::optional<CurrentVault> current = currentVault().value();
    if (!current) co_return;
    if (onLoggedOut) onLoggedOut();
    try {
        if (current->isPro) {
            const ProVaultOrchestratorPtr orchestrator = proVault(current->index);
            if (!orchestrator) throw StateError("No Pro vault orchestrator for the current vault.");
            showLoader();
            co_await orchestrator->lock();
            hideLoader();
        } else {
            const PersoVaultOrchestratorPtr orchestrator = personalVault(current->index);
            if (!orchestrator) throw StateError("No personal vault orchestrator for the current vault.");
            // Not awaited, so a lock that fails later does not reach the catch below; the story
            // name goes along with the task.
            fireAndForget(orchestrator->lock(), story);
        }
    } catch (...) {
        // Also reached when the orchestrator is missing, before any loader was shown.
        hideLoader();
        reportException(std::current_exception(), story);
    }
}
