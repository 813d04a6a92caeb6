#include "business_logic/stories/force_sync/ForceSyncStory.h"

#include "business_logic/business_state/app_indicators/SyncState.h"
#include "business_logic/business_state/devices/ProDevices.h"
#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/stories/StoryFailures.h"
#include "business_logic/stories/offline/SynchronisationPostponed.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"
#include "business_logic/stories/pro_vault/ProVaultEngine.h"

#include <memory>
#include <optional>

QCoro::Task<> storyForceSync(OnForceSyncError onError) {
    const QString story = QStringLiteral("storyForceSync");
    addLog(story);
    if (synchronizationState().value() == SyncState::syncing) co_return;
    const std::optional<CurrentVault> current = currentVault().value();
    if (!current) co_return;
    syncLoaderStart();
    // A failure the engine reported itself (the vault's file not written).
    bool reportedByEngine = false;
    try {
        if (current->isPro) {
            const std::shared_ptr<ProVaultEngine> engine = std::dynamic_pointer_cast<ProVaultEngine>(proVault(current->index));
            if (!engine || !engine->unlockedState()) throw VaultLockedException();
            const bool synchronised = co_await engine->launchFullSynchro(false, true);
            // Given up: the engine has put the indicator to failure.
            if (!synchronised) co_return;
            co_await fetchProDevices();
        } else {
            const std::shared_ptr<PersoVaultEngine> engine =
                std::dynamic_pointer_cast<PersoVaultEngine>(personalVault(current->index));
            if (!engine || !engine->unlockedState()) throw VaultLockedException();
            co_await engine->launchFullSynchro();
            // In step with the server, but this device's file could not be written: the user is told.
            if (const std::exception_ptr unwritten = engine->vaultFileWriteFailure()) {
                reportedByEngine = true;
                std::rethrow_exception(unwritten);
            }
        }
        syncLoaderSuccess();
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        syncLoaderFailure();
        // The personal server not reached, the queue kept on this device: the
        // indicator tells it, as for a Pro vault's given-up synchronisation
        // (the engine reported it).
        if (SynchronisationPostponedError::isPostponed(failure)) co_return;
        if (onError) onError(tessarynExceptionOrNull(failure));
        if (!reportedByEngine) reportException(failure, story);
    }
}
