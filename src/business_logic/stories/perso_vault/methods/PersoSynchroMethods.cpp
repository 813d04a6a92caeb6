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
#include "business_logic/stories/perso_vault/PersoSyncQueueRules.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <sodium.h>

#include <algorithm>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <utility>

// No personal server client registered (a start-up fault).
TESSARYN_PLAIN_EXCEPTION(MissingPersonalServerClientError, ProgrammingError);
// A server event whose payload does not decrypt to an event object.
TESSARYN_PLAIN_EXCEPTION(UnreadableServerEventError, ProgrammingError);
// A stored drop of a shared vault that the log never created.
TESSARYN_PLAIN_EXCEPTION(SharedVaultDropWithoutCreationError, ProgrammingError);

namespace {

const QString kDeviceSynchroContext = QStringLiteral("PersoSynchroMethods.launchDeviceSynchro");

// How far above the highest held index a server index may lie: bounds the
// list of missing indexes a device keeps and reports.
constexpr int64_t kPersoSyncMaxIndexGap = 1'000'000;

bool persoSyncHasSyncId(const PersoVaultMetadata& metadata) {
    return metadata.syncID.has_value() && !metadata.syncID->isEmpty();
}

int64_t persoSyncHighestIndex(const EventList& eventList) {
    return eventList.empty() ? -1 : eventList.rbegin()->first;
}

// The event's payload: its JSON text, without whitespace, under the sync key.
QString persoSyncEncrypt(const TessarynEvent& event, const SecretBuffer& key) {
    std::string clear = event.toJsonSafe().dump();
    QString text = TessarynCryptographyV2::encryptWithSecretKey(
        QString::fromUtf8(clear.data(), static_cast<qsizetype>(clear.size())), key.view());
    sodium_memzero(clear.data(), clear.size());
    return text;
}

// The JSON object of a payload; none when it does not decrypt under the key
// or does not hold a JSON object. Thread-safe (no report, no shared state).
std::optional<Json> persoSyncDecrypt(const QString& encryptedData, const SecretBuffer& key) {
    DecryptionResult result;
    try {
        result = TessarynCryptographyV2::decryptWithSecretKey(encryptedData, key.view());
    } catch (const std::exception&) {
        return std::nullopt;  // not a payload of this format
    }
    if (!result.isSuccess || !result.decryptedText) return std::nullopt;
    QByteArray clear = result.decryptedText->toUtf8();
    std::optional<Json> object;
    try {
        Json json = parseJson(std::string_view(clear.constData(), static_cast<std::size_t>(clear.size())));
        if (json.is_object()) object.emplace(std::move(json));
    } catch (const std::exception&) {
        // not JSON: like a payload that does not decrypt
    }
    sodium_memzero(clear.data(), static_cast<std::size_t>(clear.size()));
    return object;
}

// Above this many fetched events (a first synchronisation, a long absence),
// the payloads are decrypted and parsed in a worker.
constexpr std::size_t kPersoSyncWorkerThreshold = 256;

std::vector<std::optional<Json>> persoSyncDecryptAll(const std::vector<ServerEventResponse>& events,
                                                     const SecretBuffer& key) {
    std::vector<std::optional<Json>> objects;
    objects.reserve(events.size());
    for (const ServerEventResponse& event : events) objects.push_back(persoSyncDecrypt(event.encryptedData, key));
    return objects;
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
    auto writing = _persist();
    co_await std::move(writing);
}

QCoro::Task<> PersoVaultEngine::launchDeviceSynchro() {
    const auto self = shared_from_this();
    SyncScope scope = co_await syncLock().acquire();
    auto running = launchDeviceSynchro(scope);
    co_await std::move(running);
}

QCoro::Task<> PersoVaultEngine::launchDeviceSynchro(const SyncScope& outer) {
    const auto self = shared_from_this();
    SyncScope scope = co_await outer.nested();
    std::exception_ptr failure;
    try {
        auto steps = runDeviceSynchroSteps(scope);
        co_await std::move(steps);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    reportException(failure, kDeviceSynchroContext);
    // The queue as it now stands reaches the disk (nothing while locked).
    std::exception_ptr writeFailure;
    try {
        auto writing = _persist();
        co_await std::move(writing);
    } catch (...) {
        writeFailure = std::current_exception();
    }
    if (writeFailure) reportException(writeFailure, kDeviceSynchroContext);
    std::rethrow_exception(failure);
}

QCoro::Task<> PersoVaultEngine::runDeviceSynchroSteps(const SyncScope& scope) {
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

    // Fetch what this device lacks.
    auto fetching = api->getPersoVaultEvents(syncId, metadata.syncAuthCode, deviceIndex,
                                             persoSyncHighestIndex(requireRawContent().eventList));
    const PersoVaultEventsResponse fetched = co_await std::move(fetching);
    {
        RawPersoVaultContent& content = requireRawContent();
        const int64_t ceiling = std::max<int64_t>(persoSyncHighestIndex(content.eventList), 0) + kPersoSyncMaxIndexGap;
        for (const ServerEventResponse& event : fetched.events) {
            if (event.eventIndex < 0 || event.eventIndex > ceiling) {
                throw UnexpectedApiResult(QStringLiteral("get-perso-vault-events"), 200, QStringLiteral("OK"),
                                          QString(), QStringLiteral("event index out of range"));
            }
        }
    }
    std::vector<std::optional<Json>> objects;
    if (fetched.events.size() > kPersoSyncWorkerThreshold) {
        // The key and the payloads are copied in; the objects come out.
        auto keyCopy = std::make_shared<SecretBuffer>(SecretBuffer::copyOf(key.view()));
        auto future = QtConcurrent::run(
            [events = fetched.events, keyCopy] { return persoSyncDecryptAll(events, *keyCopy); });
        objects = co_await future;
    } else {
        objects = persoSyncDecryptAll(fetched.events, key);
    }
    {
        RawPersoVaultContent& content = requireRawContent();
        for (std::size_t i = 0; i < fetched.events.size(); ++i) {
            const ServerEventResponse& served = fetched.events[i];
            if (!objects[i]) {
                // Left out: the index shows among the missing ones and another
                // device uploads it again. Reported once, without content.
                if (m_unreadableServerEvents.firstTime(syncId + u'#' + QString::number(served.eventIndex))) {
                    reportException(std::make_exception_ptr(UnreadableServerEventError()), kDeviceSynchroContext,
                                    {{QStringLiteral("eventIndex"), QVariant::fromValue(served.eventIndex)}});
                }
                continue;
            }
            TessarynEvent event = TessarynEvent::fromJsonSafe(*objects[i]);
            PersoSyncQueueRules::applyServerEvent(content.eventQueue, event);
            content.eventList.insert_or_assign(served.eventIndex, std::move(event));
        }
    }

    // Upload the queue as it stands now and the events other devices miss.
    std::vector<TessarynEvent> sent = requireRawContent().eventQueue;
    std::vector<EncryptedEventQueueItem> items;
    items.reserve(sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
        items.push_back({static_cast<int64_t>(i), persoSyncEncrypt(sent[i], key)});
    }
    std::vector<EncryptedEvent> missingOfOthers;
    {
        const EventList& held = requireRawContent().eventList;
        for (int64_t index : fetched.otherDevicesMissingEventIndices) {
            const auto found = held.find(index);
            if (found != held.end()) missingOfOthers.push_back({index, persoSyncEncrypt(found->second, key)});
        }
    }
    std::map<int64_t, int64_t> inserted;
    if (!items.empty() || !missingOfOthers.empty()) {
        // Write-ahead: the queue and the element counter are on disk before the
        // server may accept them, so a crash never reissues an id.
        if (queueChangedSinceLastWrite()) {
            auto writing = _persist();
            co_await std::move(writing);
        }
        auto uploading = api->updatePersoVaultEvents(syncId, metadata.syncAuthCode, deviceIndex, items,
                                                     std::move(missingOfOthers));
        inserted = co_await std::move(uploading);
    }
    if (inserted.size() != items.size()) throw IncompleteServerUpdateException();
    if (!inserted.empty()) {
        RawPersoVaultContent& content = requireRawContent();
        // Refuse a map that would overwrite events held before the upload.
        for (const auto& [tempId, index] : inserted) {
            if (tempId < 0 || tempId >= static_cast<int64_t>(sent.size()) || index < 0 ||
                content.eventList.contains(index)) {
                throw IncompleteServerUpdateException();
            }
        }
        for (const auto& [tempId, index] : inserted) content.eventList.emplace(index, sent[tempId]);
        // Exactly the sent events leave the queue: the first equal occurrence
        // of each, so that events queued meanwhile stay.
        for (const TessarynEvent& event : sent) {
            const auto found = std::find(content.eventQueue.begin(), content.eventQueue.end(), event);
            if (found != content.eventQueue.end()) content.eventQueue.erase(found);
        }
    }

    auto forcing = _forceUpdateBackupsIfNeeded();
    co_await std::move(forcing);

    if (!fetched.events.empty() || !inserted.empty()) {
        auto writing = _persist();
        co_await std::move(writing);
    }

    std::vector<int64_t> missing;
    int64_t highest = -1;
    {
        const EventList& held = requireRawContent().eventList;
        highest = persoSyncHighestIndex(held);
        for (int64_t index = 0; index < highest; ++index) {
            if (!held.contains(index)) missing.push_back(index);
        }
    }

    _refreshTrustedContactList();
    auto refreshing = _refreshSharedVaultList();
    co_await std::move(refreshing);
    auto cleaning = cleanUpRemovedSharedVaults();
    co_await std::move(cleaning);

    auto reporting =
        api->updateDeviceSyncStatus(syncId, metadata.syncAuthCode, deviceIndex, highest, std::move(missing));
    co_await std::move(reporting);

    auto statuses = fetchPersoDeviceStatuses();
    co_await std::move(statuses);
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
    if (rawContent) _rebuildFullState();
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> PersoVaultEngine::cleanUpRemovedSharedVaults() {
    const auto self = shared_from_this();
    struct Removal {
        QString elId;
        QString serverId;
    };
    std::vector<Removal> removals;
    const RawPersoVaultContent& content = requireRawContent();
    const PersoVaultMetadata metadata = content.metadata;
    for (const auto& [index, event] : content.eventList) {
        const auto* drop = event.getIf<SharedVaultDropEvent>();
        if (!drop) continue;
        std::optional<QString> serverId;
        for (const auto& [otherIndex, other] : content.eventList) {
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
    if (rawContent) _rebuildFullState();
}
