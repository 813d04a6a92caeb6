// The synchronisation of one personal shared vault with the personal server,
// and the drop of a shared vault this user no longer belongs to.

#include "business_logic/business_state/app_indicators/SyncLock.h"
#include "business_logic/business_state/exceptions/SharedVaultExceptions.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/platform_and_web_services/api/TessarynApi.h"
#include "business_logic/platform_and_web_services/local_filesystem/LocalLogger.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/LateInitializationError.h"
#include "business_logic/services/foundation/ServiceRegistry.h"
#include "business_logic/stories/offline/SynchronisationPostponed.h"
#include "business_logic/stories/perso_vault/PersoEventLogSynchro.h"
#include "business_logic/stories/perso_vault/PersoSyncQueueRules.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"
#include "business_logic/stories/shared_vault/perso_shared_vault/PersoSharedVaultOrchestrator.h"

#include <exception>
#include <memory>
#include <optional>
#include <utility>

// onSharedVaultRevoked for a vault index that names no unlocked personal vault.
TESSARYN_PLAIN_EXCEPTION(SharedVaultOwnerMissingError, ProgrammingError);

namespace {

const QString kSharedVaultSynchroContext = QStringLiteral("synchronizeSharedVault");

std::shared_ptr<TessarynApi> sharedVaultSyncApi() {
    auto api = ServiceRegistry::instance().get<TessarynApi>();
    if (!api) throw LateInitializationError("TessarynApi");
    return api;
}

}  // namespace

QCoro::Task<bool> PersoSharedVaultOrchestrator::synchronizeSharedVault() {
    const auto self = shared_from_this();
    SyncScope scope = co_await syncLock().acquire();
    auto running = synchronizeSharedVault(scope);
    co_return co_await std::move(running);
}

QCoro::Task<bool> PersoSharedVaultOrchestrator::synchronizeSharedVault(const SyncScope& outer) {
    const auto self = shared_from_this();
    SyncScope scope = co_await outer.nested();
    std::exception_ptr failure;
    std::optional<QString> lostBecause;
    try {
        auto steps = runSharedVaultSynchroSteps();
        co_await std::move(steps);
    } catch (const SharedVaultAccessRevokedException&) {
        lostBecause = QStringLiteral("access revoked");
    } catch (const SharedVaultMissingException&) {
        lostBecause = QStringLiteral("missing on the server");
    } catch (...) {
        failure = std::current_exception();
    }
    if (lostBecause) {
        LocalLogger::shared().tryWrite(QStringLiteral("Shared vault ") + elId + QStringLiteral(" dropped: ") +
                                       *lostBecause);
        auto dropping =
            onSharedVaultRevoked(vaultIndex, elId, syncID, syncAuthCode, currentDeviceIndex, serverId);
        co_await std::move(dropping);
        co_return true;
    }
    if (!failure) co_return false;
    reportException(failure, kSharedVaultSynchroContext);
    // What was fetched, stored and settled so far reaches the disk, when the
    // file does not hold it already (a change written before it was sent).
    std::exception_ptr writeFailure;
    if (contentChangedSinceLastWrite()) {
        try {
            auto writing = _persistSharedVault();
            co_await std::move(writing);
        } catch (...) {
            writeFailure = std::current_exception();
        }
    }
    if (writeFailure) reportException(writeFailure, kSharedVaultSynchroContext);
    std::rethrow_exception(SynchronisationPostponedError::ofSynchronisation(failure, !writeFailure));
}

QCoro::Task<> PersoSharedVaultOrchestrator::runSharedVaultSynchroSteps() {
    const std::shared_ptr<TessarynApi> api = sharedVaultSyncApi();
    const PersoVaultServerAccess access{syncID, syncAuthCode, currentDeviceIndex};
    const QString sharedVaultId = serverId;
    (void)content();  // loaded (LateInitializationError otherwise)

    // Removals asked earlier whose event the server already holds go before
    // anything is fetched or sent: an excluded member gets nothing more, and
    // a member that left reads nothing more (the fetch is then refused).
    auto carrying = carryPendingRecipientRemovals();
    co_await std::move(carrying);

    PersoEventLogSide side;
    side.fetchRoute = QStringLiteral("get-shared-vault-events");
    side.reportContext = kSharedVaultSynchroContext;
    side.logId = QString::number(vaultIndex) + u'/' + elId;
    side.unreadableReports = &m_unreadableEvents;
    side.key = std::make_shared<const SecretBuffer>(SecretBuffer::copyOf(m_key.view()));
    side.eventList = [this]() -> EventList& { return content().eventList; };
    side.queue = [this]() -> std::vector<TessarynEvent>& { return content().eventQueue; };
    side.fetch = [api, access, sharedVaultId](int64_t lastIndex) {
        return api->getSharedVaultEvents(access, lastIndex, sharedVaultId);
    };
    side.upload = [api, access, sharedVaultId](std::vector<EncryptedEventQueueItem> queue,
                                               std::vector<EncryptedEvent> missingOfOthers) {
        return api->updateSharedVaultEvents(access, sharedVaultId, std::move(queue), std::move(missingOfOthers));
    };
    // Write-ahead: the queue and the element counter are on disk before the
    // server may accept them (already there when the change wrote them).
    side.writeAhead = [this]() -> QCoro::Task<> {
        if (queueChangedSinceLastWrite()) {
            auto writing = _persistSharedVault();
            co_await std::move(writing);
        }
    };
    auto exchanging = PersoEventLogSynchro::exchange(std::move(side));
    co_await std::move(exchanging);

    // What the exchange brought or the server took, recorded. The server
    // holds those events and the queue was written before it was sent: a
    // failed write here is reported and not the synchronisation's failure;
    // the next synchronisation writes the file again.
    try {
        auto writing = _persistSharedVault();
        co_await std::move(writing);
    } catch (...) {
        reportException(std::current_exception(), kSharedVaultSynchroContext);
    }

    const int64_t highest = PersoEventLogSynchro::highestIndex(content().eventList);
    std::vector<int64_t> missing = PersoEventLogSynchro::missingIndexes(content().eventList);
    _refreshVaultRecipientList();

    auto reporting = api->updateSharedVaultDeviceSyncStatus(access, sharedVaultId, highest, std::move(missing));
    co_await std::move(reporting);

    // The removals the exchange has just sent.
    auto carryingSent = carryPendingRecipientRemovals();
    co_await std::move(carryingSent);
}

void PersoSharedVaultOrchestrator::_resolveSharedVaultEditionConflicts(std::string_view kind,
                                                                       const QString& elementId,
                                                                       const DateTimeValue& date) {
    PersoSyncQueueRules::resolveEditionConflicts(content().eventQueue, kind, elementId, date);
}

QCoro::Task<> PersoSharedVaultOrchestrator::onSharedVaultRevoked(int64_t vaultIndex, QString elId, QString syncID,
                                                                  QString syncAuthCode, int64_t currentDeviceIndex,
                                                                  QString serverId) {
    const auto owner = std::dynamic_pointer_cast<PersoVaultEngine>(personalVault(vaultIndex));
    if (!owner || !owner->rawContent) throw SharedVaultOwnerMissingError();
    // Given back to the vault: the unsharing's finishing drops it, once what
    // changed in it since its copies were made (read from its file) reached them.
    if (owner->unsharingDropsSharedVault(elId)) co_return;
    owner->addEvent(SharedVaultDropEvent{elId});
    auto cleaning = cleanUpRemovedSharedVault(vaultIndex, std::move(elId), std::move(syncID), std::move(syncAuthCode),
                                              currentDeviceIndex, std::move(serverId));
    co_await std::move(cleaning);
}
