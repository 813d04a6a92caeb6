#include "business_logic/stories/shared_vault/shared_folder/SharedVaultStoryFrame.h"

#include "business_logic/business_state/app_indicators/LoadingState.h"
#include "business_logic/business_state/app_indicators/SyncState.h"
#include "business_logic/business_state/exceptions/TessarynException.h"
#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/external_models/element_id/ElementId.h"
#include "business_logic/services/foundation/DecimalInt.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/StateError.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"
#include "business_logic/stories/pro_vault/ProVaultEngine.h"

#include <utility>

namespace sharedvaultstory {

StoryEngines currentStoryEngines() {
    const std::optional<CurrentVault> vault = currentVault().value();
    if (!vault) throw StateError("no vault is current");
    StoryEngines engines;
    if (vault->isPro) {
        engines.pro = std::dynamic_pointer_cast<ProVaultEngine>(proVault(vault->index));
        if (!engines.pro) throw StateError("the current Pro vault has no orchestrator");
        if (!engines.pro->hasRawProVaultContent()) throw VaultLockedException();
    } else {
        engines.perso = std::dynamic_pointer_cast<PersoVaultEngine>(personalVault(vault->index));
        if (!engines.perso) throw StateError("the current personal vault has no orchestrator");
        if (!engines.perso->rawContent) throw VaultLockedException();
    }
    return engines;
}

int64_t requireProSharedVaultOf(const ProVaultEngine& engine, const QString& elementId) {
    const qsizetype slash = elementId.indexOf(u'/');
    if (slash < 0) throw UnknownProSharedVaultError();
    const QStringView key = QStringView(elementId).left(slash);
    // Only "sv" and digits: no sign, no blank, no second "sv" anywhere else.
    if (!key.startsWith(u"sv") || key.size() == 2) throw UnknownProSharedVaultError();
    for (const QChar c : key.mid(2)) {
        if (c < u'0' || c > u'9') throw UnknownProSharedVaultError();
    }
    const std::optional<int64_t> id = parseDecimalInt64(key.mid(2));
    if (!id) throw UnknownProSharedVaultError();
    requireProSharedVault(engine, *id);
    return *id;
}

void requireProSharedVault(const ProVaultEngine& engine, int64_t sharedVaultId) {
    if (!engine.sharedVaults.contains(sharedVaultId)) throw UnknownProSharedVaultError();
}

void requirePersoSharedVaultOf(const PersoVaultEngine& engine, const QString& elementId) {
    if (!elementid::isShared(elementId) || !engine.sharedVaults.contains(elementid::parentSharedVaultID(elementId))) {
        throw UnknownSharedVaultException();
    }
}

namespace {

// The callback of a failure by its kind: the system's own errors, or any other.
void routeByKind(const std::exception_ptr& error, const std::function<void(const TessarynException*)>& callback) {
    try {
        std::rethrow_exception(error);
    } catch (const TessarynException& typed) {
        callback(&typed);
    } catch (...) {
        callback(nullptr);
    }
}

}  // namespace

StoryFailureRoute typedOrUnexpected(QString reportName, OnTypedError onError, OnSuccess onUnexpectedError) {
    return {std::move(reportName),
            [onError = std::move(onError), onUnexpectedError = std::move(onUnexpectedError)](
                const std::exception_ptr& error) {
                routeByKind(error, [&](const TessarynException* typed) {
                    if (typed && onError) onError(*typed);
                    if (!typed && onUnexpectedError) onUnexpectedError();
                });
            },
            false};
}

StoryFailureRoute plainError(QString reportName, OnSuccess onError, bool callbackFirst) {
    return {std::move(reportName),
            [onError = std::move(onError)](const std::exception_ptr&) {
                if (onError) onError();
            },
            callbackFirst};
}

StoryFailureRoute typedOrNoneThenReport(QString reportName, OnErrorOrNone onError) {
    return {std::move(reportName),
            [onError = std::move(onError)](const std::exception_ptr& error) {
                if (onError) routeByKind(error, onError);
            },
            true};
}

void endStoryWithFailure(const std::exception_ptr& error, const StoryFailureRoute& route) {
    if (!route.callbackFirst) reportException(error, route.reportName);
    route.callback(error);
    if (route.callbackFirst) reportException(error, route.reportName);
}

StoryChange leaveSharedVaultOf(QString elementId) {
    return [elementId = std::move(elementId)](const StoryEngines& engines) {
        if (engines.pro) return engines.pro->leaveSharedVault(requireProSharedVaultOf(*engines.pro, elementId));
        requirePersoSharedVaultOf(*engines.perso, elementId);
        return engines.perso->removeRecipientFromSharedVault(elementId,
                                                             engines.perso->sharedVaultMyRecipientIndex(elementId));
    };
}

StoryChange deleteSharedVaultOf(QString elementId) {
    return [elementId = std::move(elementId)](const StoryEngines& engines) {
        if (engines.pro) return engines.pro->deleteSharedVault(requireProSharedVaultOf(*engines.pro, elementId));
        requirePersoSharedVaultOf(*engines.perso, elementId);
        return engines.perso->deleteSharedVaultForAllRecipients(elementId);
    };
}

StoryChange placeSharedVaultOf(QString elementId, QString targetId) {
    return [elementId = std::move(elementId), targetId = std::move(targetId)](const StoryEngines& engines) {
        if (engines.pro) {
            requireProSharedVaultOf(*engines.pro, elementId);
            return engines.pro->moveSharedVaultIntoFolder(elementId, targetId);
        }
        requirePersoSharedVaultOf(*engines.perso, elementId);
        return engines.perso->moveSharedVaultIntoFolder(elementId, targetId);
    };
}

QCoro::Task<> runSharedVaultStoryChange(StoryChange change, OnSuccess onSuccess, StoryFailureRoute failure,
                                        bool successBeforeLoaderHidden) {
    showLoader();
    syncLoaderStart();
    std::exception_ptr error;
    try {
        const StoryEngines engines = currentStoryEngines();
        auto changing = change(engines);
        co_await std::move(changing);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        hideLoader();
        syncLoaderFailure();
        endStoryWithFailure(error, failure);
        co_return;
    }
    if (successBeforeLoaderHidden && onSuccess) onSuccess();
    hideLoader();
    syncLoaderSuccess();
    if (!successBeforeLoaderHidden && onSuccess) onSuccess();
}

}  // namespace sharedvaultstory
