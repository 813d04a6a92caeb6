// The device synchronisation of a personal vault: brings this device's copy of
// the log in step with the personal server, settles its queued edits against
// the events of the other devices, uploads the queue and the events other
// devices miss, writes the file and reports how complete the copy is.

#include "business_logic/business_state/app_indicators/SyncLock.h"
#include "business_logic/business_state/devices/PersoDevices.h"
#include "business_logic/business_state/exceptions/ApiExceptions.h"
#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/platform_and_web_services/api/TessarynApi.h"
#include "business_logic/services/Utf8.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/Json.h"
#include "business_logic/services/foundation/ServiceRegistry.h"
#include "business_logic/stories/perso_vault/PersoEventLogSynchro.h"
#include "business_logic/stories/perso_vault/PersoSyncQueueRules.h"
#include "business_logic/stories/offline/SynchronisationPostponed.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"

#include <sodium.h>

#include <algorithm>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

// No personal server client registered (a start-up fault).
TESSARYN_PLAIN_EXCEPTION(MissingPersonalServerClientError, ProgrammingError);
// A stored drop of a shared vault that the log never created.
TESSARYN_PLAIN_EXCEPTION(SharedVaultDropWithoutCreationError, ProgrammingError);

namespace {

const QString kDeviceSynchroContext = QStringLiteral("PersoSynchroMethods.launchDeviceSynchro");

bool persoSyncHasSyncId(const PersoVaultMetadata& metadata) {
    return metadata.syncID.has_value() && !metadata.syncID->isEmpty();
}

}  // namespace

std::shared_ptr<TessarynApi> PersoVaultEngine::personalServerApi() {
    auto api = ServiceRegistry::instance().get<TessarynApi>();
    if (!api) throw MissingPersonalServerClientError();
    return api;
}

void PersoVaultEngine::_dropLocalDuplicatedEvents(const TessarynEvent& serverEvent) {
    PersoSyncQueueRules::dropLocalDuplicatedEvents(requireRawContent().eventQueue, serverEvent);
}

void PersoVaultEngine::_resolveEditionConflicts(std::string_view kind, const QString& elementId,
                                                const DateTimeValue& date) {
    PersoSyncQueueRules::resolveEditionConflicts(requireRawContent().eventQueue, kind, elementId, date);
}

QCoro::Task<> PersoVaultEngine::_ensureVaultServerRegistration(const SyncScope& scope) {
    const auto self = shared_from_this();
    scope.requireHeld(syncLock());
    const PersoVaultMetadata metadata = requireRawContent().metadata;
    if (persoSyncHasSyncId(metadata)) co_return;
    auto creating = personalServerApi()->getVaultSyncID(metadata.syncAuthCode);
    const QString syncId = co_await std::move(creating);
    if (syncId.isEmpty()) {
        throw UnexpectedApiResult(QStringLiteral("create-perso-vault"), 200, QStringLiteral("OK"), QString(),
                                  QStringLiteral("empty vaultSyncId"));
    }
    RawPersoVaultContent& content = requireRawContent();
    content.metadata = content.metadata.withSyncID(syncId);
    auto writing = _persistInSlices(scope);
    co_await std::move(writing);
}

QCoro::Task<> PersoVaultEngine::launchDeviceSynchro() {
    const auto self = shared_from_this();
    SyncScope scope = co_await syncLock().acquire();
    auto running = launchDeviceSynchro(scope);
    co_await std::move(running);
}

QCoro::Task<> PersoVaultEngine::launchDeviceSynchro(const SyncScope& outer, bool rebuildState) {
    const auto self = shared_from_this();
    SyncScope scope = co_await outer.nested();
    // The unsharings asked before it: the copies they queued are among what
    // it sends. The sharings asked before it: their shared vaults'
    // creations are.
    std::vector<PendingUnsharing> asked;
    std::vector<PendingSharing> sharingsAsked;
    if (rawContent) asked = rawContent->pendingUnsharings;
    if (rawContent) sharingsAsked = rawContent->pendingSharings;
    std::exception_ptr failure;
    try {
        auto steps = runDeviceSynchroSteps(scope, rebuildState);
        co_await std::move(steps);
        bool queued = false;
        if (!asked.empty()) {
            auto finishing = _finishPendingUnsharings(scope, std::move(asked));
            queued = co_await std::move(finishing);
        }
        if (!sharingsAsked.empty()) {
            auto finishing = _finishPendingSharings(scope, std::move(sharingsAsked));
            if (co_await std::move(finishing)) queued = true;
        }
        if (queued) {
            // The drops of the shared vaults and the deletions of the shared
            // elements go to the server at once.
            auto sending = runDeviceSynchroSteps(scope, rebuildState);
            co_await std::move(sending);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    reportException(failure, kDeviceSynchroContext);
    // The queue as it now stands reaches the disk (nothing while locked), when
    // the file does not hold it already (the change that started this
    // synchronisation was written before it).
    std::exception_ptr writeFailure;
    if (m_fileWriteFailure || contentChangedSinceLastWrite()) {
        try {
            auto writing = _persistInSlices(scope);
            co_await std::move(writing);
        } catch (...) {
            writeFailure = std::current_exception();
        }
    }
    if (writeFailure) reportException(writeFailure, kDeviceSynchroContext);
    // A server that could not be reached leaves the queue on this device for
    // the next synchronisation, once it is written there.
    std::rethrow_exception(SynchronisationPostponedError::ofSynchronisation(failure, !writeFailure && rawContent));
}

QCoro::Task<> PersoVaultEngine::runDeviceSynchroSteps(const SyncScope& scope, bool rebuildState) {
    requireRawContent();
    auto registering = _ensureVaultServerRegistration(scope);
    co_await std::move(registering);

    const PersoVaultMetadata metadata = requireRawContent().metadata;
    if (!persoSyncHasSyncId(metadata)) throw MissingVaultSyncIdException();
    const QString syncId = *metadata.syncID;
    const int64_t deviceIndex = metadata.currentDeviceIndex;
    const SecretBuffer key = [&] {
        QByteArray decoded = safeBase64Decode(metadata.syncKey);
        SecretBuffer bytes = SecretBuffer::copyOf(decoded);
        sodium_memzero(decoded.data(), static_cast<std::size_t>(decoded.size()));
        return bytes;
    }();
    const std::shared_ptr<TessarynApi> api = personalServerApi();

    // This device's master password goes to the other devices with this
    // exchange when the log does not give it yet (a device that joined
    // before joining recorded it).
    auto recording = _recordOwnMasterPasswordIfUnrecorded();
    co_await std::move(recording);

    // Fetch, settle the queue, store, upload (the steps common with the
    // shared vaults' synchronisation).
    PersoEventLogSide side;
    side.fetchRoute = QStringLiteral("get-perso-vault-events");
    side.reportContext = kDeviceSynchroContext;
    side.logId = syncId;
    side.unreadableReports = &m_unreadableServerEvents;
    side.key = std::make_shared<const SecretBuffer>(SecretBuffer::copyOf(key.view()));
    side.eventList = [this]() -> EventList& { return requireRawContent().eventList; };
    side.queue = [this]() -> std::vector<TessarynEvent>& { return requireRawContent().eventQueue; };
    side.fetch = [api, syncId, metadata, deviceIndex](int64_t lastIndex) {
        return api->getPersoVaultEvents(syncId, metadata.syncAuthCode, deviceIndex, lastIndex);
    };
    side.upload = [api, syncId, metadata, deviceIndex](std::vector<EncryptedEventQueueItem> queue,
                                                       std::vector<EncryptedEvent> missingOfOthers) {
        return api->updatePersoVaultEvents(syncId, metadata.syncAuthCode, deviceIndex, std::move(queue),
                                           std::move(missingOfOthers));
    };
    // Write-ahead: the queue and the element counter are on disk before the
    // server may accept them, so a crash never reissues an id.
    side.writeAhead = [this, &scope]() -> QCoro::Task<> {
        if (queueChangedSinceLastWrite()) {
            auto writing = _persistInSlices(scope);
            co_await std::move(writing);
        }
    };
    auto exchanging = PersoEventLogSynchro::exchange(std::move(side));
    const PersoEventLogExchange exchanged = co_await std::move(exchanging);

    auto forcing = _forceUpdateBackupsIfNeeded();
    co_await std::move(forcing);

    // The write that records what the exchange brought or the server took,
    // and what an earlier write that failed left out of the file. The
    // server holds those events and the queue was written before it was
    // sent: a failure here is not the synchronisation's (nor the change's
    // that started it). It is reported, the file stays as it was, and the
    // next synchronisation writes again (vaultFileWriteFailure()).
    if (exchanged.fetched != 0 || exchanged.inserted != 0 || m_fileWriteFailure) {
        try {
            auto writing = _persistInSlices(scope);
            co_await std::move(writing);
        } catch (...) {
            // Remembered by the write (vaultFileWriteFailure()).
            reportException(std::current_exception(), kDeviceSynchroContext);
        }
    }

    // What the steps below need of the whole log, gathered in a worker: this
    // thread reads only the few events they use.
    auto digesting = _digestStoredLog();
    PersoStoredLogDigest digest = co_await std::move(digesting);
    _refreshTrustedContactList(digest.trustedContactEvents);
    auto refreshing = _refreshSharedVaultList(digest.sharedVaultEvents);
    co_await std::move(refreshing);
    auto cleaning = _cleanUpRemovedSharedVaultFiles(digest.sharedVaultEvents);
    co_await std::move(cleaning);
    if (rebuildState) {
        auto rebuilding = _rebuildFullStateInSlices(scope);
        co_await std::move(rebuilding);
    }

    auto reporting = api->updateDeviceSyncStatus(syncId, metadata.syncAuthCode, deviceIndex, digest.highestIndex,
                                                 std::move(digest.missingIndexes));
    co_await std::move(reporting);

    auto statuses = fetchPersoDeviceStatuses();
    co_await std::move(statuses);
    _checkDeviceIndexCollision(digest.deviceAdditions);
}

QCoro::Task<> PersoVaultEngine::launchDeviceSynchroThenRefreshState() {
    const auto self = shared_from_this();
    SyncScope scope = co_await syncLock().acquire();
    std::exception_ptr failure;
    try {
        auto running = launchDeviceSynchro(scope);
        co_await std::move(running);
    } catch (...) {
        failure = std::current_exception();
    }
    // A synchronisation that ran to its end rebuilt the state from everything
    // it merged (the batches of edits made without a rebuild included): only a
    // failed one leaves that to be done here.
    if (failure && rawContent) _rebuildFullState();
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> PersoVaultEngine::cleanUpRemovedSharedVaults() {
    const auto self = shared_from_this();
    auto cleaning = _cleanUpRemovedSharedVaultFiles();
    co_await std::move(cleaning);
    if (rawContent) _rebuildFullState();
}

QCoro::Task<> PersoVaultEngine::_cleanUpRemovedSharedVaultFiles() {
    const auto self = shared_from_this();
    const std::vector<TessarynEvent> stored = _storedEventsWhere(isSharedVaultListEvent);
    auto cleaning = _cleanUpRemovedSharedVaultFiles(stored);
    co_await std::move(cleaning);
}

QCoro::Task<> PersoVaultEngine::_cleanUpRemovedSharedVaultFiles(std::span<const TessarynEvent> storedSharedVaultEvents) {
    const auto self = shared_from_this();
    struct Removal {
        QString elId;
        QString serverId;
    };
    std::vector<Removal> removals;
    const PersoVaultMetadata metadata = requireRawContent().metadata;
    for (const TessarynEvent& event : storedSharedVaultEvents) {
        const auto* drop = event.getIf<SharedVaultDropEvent>();
        if (!drop) continue;
        std::optional<QString> serverId;
        for (const TessarynEvent& other : storedSharedVaultEvents) {
            const auto* creation = other.getIf<SharedVaultCreationEvent>();
            if (creation && creation->elId == drop->elId) {
                serverId = creation->serverId;
                break;
            }
        }
        if (!serverId) {
            // A drop of a shared vault this log never created: reported once and
            // skipped, so that it does not end every synchronisation.
            if (m_orphanSharedVaultDrops.firstTime(drop->elId)) {
                reportException(std::make_exception_ptr(SharedVaultDropWithoutCreationError()),
                                QStringLiteral("SharedVaultMethods.cleanUpRemovedSharedVaults"));
            }
            continue;
        }
        removals.push_back({drop->elId, *serverId});
    }
    for (const Removal& removal : removals) {
        auto cleaning = PersoSharedVaultOrchestrator::cleanUpRemovedSharedVault(
            m_description.index, removal.elId, metadata.syncID.value_or(QString()), metadata.syncAuthCode,
            metadata.currentDeviceIndex, removal.serverId);
        co_await std::move(cleaning);
    }
}
