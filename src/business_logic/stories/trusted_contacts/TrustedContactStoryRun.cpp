/*
 * Carries out the shared course of a contact story and supplies its engine and its usual failure
 * routes. Everything that can fail up to the end of the operation sits in one try block, whose
 * exception is kept and dealt with after it according to the ContactFailureRoute.
 */
#include "business_logic/stories/trusted_contacts/TrustedContactStoryRun.h"

#include "business_logic/business_state/app_indicators/LoadingState.h"
#include "business_logic/business_state/app_indicators/SyncState.h"
#include "business_logic/business_state/devices/PersoDevices.h"
#include "business_logic/business_state/exceptions/TessarynException.h"
#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/StateError.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"

#include <utility>

namespace contactstory {

std::shared_ptr<PersoVaultEngine> currentContactEngine() {
    const std::optional<CurrentVault> vault = currentVault().value();
    // Checked from the outside in: a vault must be current and personal, then have an engine, then
    // have its content loaded.
    if (!vault || vault->isPro) throw StateError("no personal vault is current");
    // The cast gives null both for a missing orchestrator and for one of another type, so the next
    // check covers the two cases.
    auto engine = std::dynamic_pointer_cast<PersoVaultEngine>(personalVault(vault->index));
    if (!engine) throw StateError("the current personal vault has no orchestrator");
    if (!engine->rawContent) throw VaultLockedException();
    return engine;
}

ContactFailureRoute plainFailure(OnError onError) {
    return {[onError = std::move(onError)](const std::exception_ptr&) {
                if (onError) onError();
            },
            false, {}};
}

ContactFailureRoute typedOrNoneFailureFirst(OnErrorOrNone onError) {
    return {[onError = std::move(onError)](const std::exception_ptr& error) {
                if (!onError) return;
                try {
                    std::rethrow_exception(error);
                } catch (const TessarynException& typed) {
                    // The pointer refers to the exception being handled, so a callback that needs
                    // the error later has to copy what it wants from it.
                    onError(&typed);
                } catch (...) {
                    onError(nullptr);
                }
            },
            true, {}};
}

QCoro::Task<> runContactStory(ContactStory story, AskConfirmation askConfirmation, ContactOperation operation,
                              OnSuccess onSuccess, ContactFailureRoute failure) {
    addLog(story.name);
    // Separates a failure of the question itself, when no loader is up, from one after the loader
    // was shown; both are reported and reach the callback.
    bool started = false;
    std::exception_ptr error;
    try {
        if (askConfirmation) {
            auto asking = askConfirmation();
            const bool confirmed = co_await std::move(asking);
            if (!confirmed) co_return;
        }
        showLoader();
        if (story.sync) syncLoaderStart();
        started = true;
        // The engine is looked up after the confirmation, so a vault locked while the question was
        // open is noticed here and becomes an ordinary failure.
        auto running = operation(currentContactEngine());
        co_await std::move(running);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        if (started) {
            hideLoader();
            if (story.sync) syncLoaderFailure();
        }
        // An empty isReported counts as yes. The answer is taken once, before the callback, and at
        // most one of the two report lines below runs.
        const bool reported = !failure.isReported || failure.isReported(error);
        if (reported && !failure.callbackFirst) reportException(error, story.name);
        if (failure.callback) failure.callback(error);
        if (reported && failure.callbackFirst) reportException(error, story.name);
        co_return;
    }
    // The loader is already gone while the statuses are fetched; onSuccess waits for that fetch.
    hideLoader();
    if (story.sync) syncLoaderSuccess();
    if (story.refreshDeviceStatuses) {
        auto refreshing = fetchPersoDeviceStatuses();
        co_await std::move(refreshing);
    }
    if (onSuccess) onSuccess();
}

}  // namespace contactstory
