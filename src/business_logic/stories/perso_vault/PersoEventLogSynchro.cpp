#include "business_logic/stories/perso_vault/PersoEventLogSynchro.h"

#include "business_logic/business_state/exceptions/ApiExceptions.h"
#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/Json.h"
#include "business_logic/stories/perso_vault/PersoSyncQueueRules.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <sodium.h>

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>

// A fetched event whose payload does not decrypt to an event object.
TESSARYN_PLAIN_EXCEPTION(UnreadableServerEventError, ProgrammingError);

namespace {

// How far above the highest held index a server index may lie: bounds the
// list of missing indexes a device keeps and reports.
constexpr int64_t kEventLogMaxIndexGap = 1'000'000;

// Above this many fetched events (a first synchronisation, a long absence),
// the payloads are decrypted and parsed in a worker.
constexpr std::size_t kEventLogWorkerThreshold = 256;

// The JSON object of a payload; none when it does not decrypt under the key
// or does not hold a JSON object. Thread-safe (no report, no shared state).
std::optional<Json> eventLogDecrypt(const QString& encryptedData, const SecretBuffer& key) {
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

std::vector<std::optional<Json>> eventLogDecryptAll(const std::vector<ServerEventResponse>& events,
                                                    const SecretBuffer& key) {
    std::vector<std::optional<Json>> objects;
    objects.reserve(events.size());
    for (const ServerEventResponse& event : events) objects.push_back(eventLogDecrypt(event.encryptedData, key));
    return objects;
}

}  // namespace

int64_t PersoEventLogSynchro::highestIndex(const EventList& eventList) {
    return eventList.empty() ? -1 : eventList.rbegin()->first;
}

std::vector<int64_t> PersoEventLogSynchro::missingIndexes(const EventList& eventList) {
    std::vector<int64_t> missing;
    const int64_t highest = highestIndex(eventList);
    for (int64_t index = 0; index < highest; ++index) {
        if (!eventList.contains(index)) missing.push_back(index);
    }
    return missing;
}

QString PersoEventLogSynchro::encrypt(const TessarynEvent& event, const SecretBuffer& key) {
    std::string clear = event.toJsonSafe().dump();
    QString text = TessarynCryptographyV2::encryptWithSecretKey(
        QString::fromUtf8(clear.data(), static_cast<qsizetype>(clear.size())), key.view());
    sodium_memzero(clear.data(), clear.size());
    return text;
}

QCoro::Task<PersoEventLogExchange> PersoEventLogSynchro::exchange(PersoEventLogSide side) {
    const std::shared_ptr<const SecretBuffer> key = side.key;
    PersoEventLogExchange outcome;

    // Fetch what this log lacks.
    auto fetching = side.fetch(highestIndex(side.eventList()));
    const PersoVaultEventsResponse fetched = co_await std::move(fetching);
    outcome.fetched = fetched.events.size();
    {
        const int64_t ceiling = std::max<int64_t>(highestIndex(side.eventList()), 0) + kEventLogMaxIndexGap;
        for (const ServerEventResponse& event : fetched.events) {
            if (event.eventIndex < 0 || event.eventIndex > ceiling) {
                throw UnexpectedApiResult(side.fetchRoute, 200, QStringLiteral("OK"), QString(),
                                          QStringLiteral("event index out of range"));
            }
        }
    }
    std::vector<std::optional<Json>> objects;
    if (fetched.events.size() > kEventLogWorkerThreshold) {
        // The key and the payloads are copied in; the objects come out.
        auto future = QtConcurrent::run([events = fetched.events, key] { return eventLogDecryptAll(events, *key); });
        objects = co_await future;
    } else {
        objects = eventLogDecryptAll(fetched.events, *key);
    }
    {
        EventList& eventList = side.eventList();
        std::vector<TessarynEvent>& queue = side.queue();
        for (std::size_t i = 0; i < fetched.events.size(); ++i) {
            const ServerEventResponse& served = fetched.events[i];
            if (!objects[i]) {
                // Left out: the index shows among the missing ones and another
                // device uploads it again. Reported once, without content.
                if (side.unreadableReports &&
                    side.unreadableReports->firstTime(side.logId + u'#' + QString::number(served.eventIndex))) {
                    reportException(std::make_exception_ptr(UnreadableServerEventError()), side.reportContext,
                                    {{QStringLiteral("eventIndex"), QVariant::fromValue(served.eventIndex)}});
                }
                continue;
            }
            TessarynEvent event = TessarynEvent::fromJsonSafe(*objects[i]);
            PersoSyncQueueRules::applyServerEvent(queue, event);
            eventList.insert_or_assign(served.eventIndex, std::move(event));
        }
    }

    // Upload the queue as it stands now and the events other devices miss.
    const std::vector<TessarynEvent> sent = side.queue();
    std::vector<EncryptedEventQueueItem> items;
    items.reserve(sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i) items.push_back({static_cast<int64_t>(i), encrypt(sent[i], *key)});
    std::vector<EncryptedEvent> missingOfOthers;
    {
        const EventList& held = side.eventList();
        for (int64_t index : fetched.otherDevicesMissingEventIndices) {
            const auto found = held.find(index);
            if (found != held.end()) missingOfOthers.push_back({index, encrypt(found->second, *key)});
        }
    }
    std::map<int64_t, int64_t> inserted;
    if (!items.empty() || !missingOfOthers.empty()) {
        if (side.writeAhead) {
            auto writing = side.writeAhead();
            co_await std::move(writing);
        }
        auto uploading = side.upload(items, std::move(missingOfOthers));
        inserted = co_await std::move(uploading);
    }
    if (inserted.size() != items.size()) throw IncompleteServerUpdateException();
    if (!inserted.empty()) {
        EventList& eventList = side.eventList();
        std::vector<TessarynEvent>& queue = side.queue();
        // Refuse a map that would overwrite events held before the upload.
        for (const auto& [tempId, index] : inserted) {
            if (tempId < 0 || tempId >= static_cast<int64_t>(sent.size()) || index < 0 || eventList.contains(index)) {
                throw IncompleteServerUpdateException();
            }
        }
        for (const auto& [tempId, index] : inserted) eventList.emplace(index, sent[tempId]);
        // Exactly the sent events leave the queue: the first equal occurrence
        // of each, so that events queued meanwhile stay.
        for (const TessarynEvent& event : sent) {
            const auto found = std::find(queue.begin(), queue.end(), event);
            if (found != queue.end()) queue.erase(found);
        }
    }
    outcome.inserted = inserted.size();
    co_return outcome;
}
