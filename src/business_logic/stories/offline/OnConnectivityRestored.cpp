/*
 * Runs a full synchronisation of the unlocked Pro vaults when connectivity returns. A first pass
 * collects the engines without suspending, then a second awaits them one by one, moving the sync
 * indicator for each. The listener starts the coroutine detached, so nobody waits for its result.
 */
#include "business_logic/stories/offline/OnConnectivityRestored.h"

#include "business_logic/business_state/app_indicators/AppVisibility.h"
#include "business_logic/business_state/app_indicators/SyncState.h"
#include "business_logic/business_state/app_indicators/TessarynConnectivity.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "business_logic/stories/pro_vault/ProVaultEngine.h"

#include <exception>
#include <memory>
#include <vector>

QCoro::Task<> onConnectivityRestored() {
    const QString context = QStringLiteral("onConnectivityRestored");
    addLog(context);
    if (!isAppVisibleNotifier().value()) co_return;

    // Taken before the first await: a vault added meanwhile waits for the next time.
    std::vector<std::shared_ptr<ProVaultEngine>> engines;
    // The shared pointers copied here keep the engines alive across the awaits below, and the map
    // is not iterated while suspended, when it could change.
    for (const auto& [index, orchestrator] : vaultListOrchestrator().proVaultOrchestrators) {
        if (!orchestrator || !orchestrator->unlockedState()) continue;
        if (auto engine = std::dynamic_pointer_cast<ProVaultEngine>(orchestrator)) engines.push_back(std::move(engine));
    }
    // One vault's failure does not keep the others' edits waiting.
    for (const std::shared_ptr<ProVaultEngine>& engine : engines) {
        // Checked again because earlier vaults' synchronisations suspend, which leaves time for
        // this one to lock; skipping before syncLoaderStart leaves the indicator untouched.
        if (!engine->unlockedState()) continue;  // locked meanwhile
        syncLoaderStart();
        try {
            auto synchronising = engine->launchFullSynchro(true);
            // A given-up attempt already put the indicator to failure.
            if (co_await std::move(synchronising)) syncLoaderSuccess();
        } catch (...) {
            // Caught inside the loop, so the next engine still gets its turn.
            syncLoaderFailure();
            reportException(std::current_exception(), context);
        }
    }
}

void installOnConnectivityRestored(TessarynConnectivity& connectivity) {
    connectivity.addConnectivityRestoredListener(
        [] { fireAndForget(onConnectivityRestored(), QStringLiteral("onConnectivityRestored")); });
}
