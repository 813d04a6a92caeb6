#include "business_logic/stories/perso_vault/PersoEventLogSynchro.h"

#include "business_logic/business_state/exceptions/ApiExceptions.h"
#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/services/cryptography/SecretKeyBatchDecryptor.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "business_logic/services/foundation/Json.h"
#include "business_logic/stories/perso_vault/PersoSyncQueueRules.h"
#include "business_logic/stories/perso_vault/PersoSyncSlice.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <sodium.h>

#include <algorithm>
#include <exception>
#include <optional>
#include <unordered_map>
#include <utility>

// A fetched event whose payload does not decrypt to an event object.
TESSARYN_PLAIN_EXCEPTION(UnreadableServerEventError, ProgrammingError);

namespace {

// Above this many fetched events (a first synchronisation, a long absence),
// the payloads are decrypted and parsed in a worker.
constexpr std::size_t kEventLogWorkerThreshold = 256;

// The event of a payload; none when it does not decrypt under the batch's key
// or does not hold a JSON object. The clear bytes are parsed where they were
// opened (guarded memory) and wiped there. Thread-safe (a worker makes its own
// decryptor).
std::optional<TessarynEvent> eventLogDecrypt(const QString& encryptedData, SecretKeyBatchDecryptor& decryptor) {
    std::optional<Json> object;
    try {
        decryptor.open(encryptedData, [&object](std::string_view clear) {
            try {
                Json json = parseJson(clear);
                if (json.is_object()) object.emplace(std::move(json));
            } catch (const std::exception&) {
                // not JSON: like a payload that does not decrypt
            }
        });
    } catch (const std::exception&) {
        return std::nullopt;  // not a payload of this format
    }
    if (!object) return std::nullopt;
    return TessarynEvent::fromJsonSafe(*object);
}

// A fetched batch read, or the reason the whole answer is refused.
struct EventLogReadBatch {
    PersoEventLogBatch batch;
    std::optional<QString> refusal;
};

// Thread-safe. The checks of readServedEvents, all made before anything is
// decrypted; the same event served twice at one index is read once.
EventLogReadBatch eventLogReadAll(const std::vector<ServerEventResponse>& events, int64_t lastIndex,
                                  QByteArrayView key) {
    EventLogReadBatch read;
    std::unordered_map<int64_t, const QString*> seen;
    seen.reserve(events.size());
    std::vector<const ServerEventResponse*> kept;
    kept.reserve(events.size());
    int64_t aboveCount = 0;
    int64_t highestServed = lastIndex;
    for (const ServerEventResponse& event : events) {
        if (event.eventIndex < 0) {
            read.refusal = QStringLiteral("negative event index");
            return read;
        }
        const auto [found, isNew] = seen.emplace(event.eventIndex, &event.encryptedData);
        if (!isNew) {
            if (*found->second != event.encryptedData) {
                read.refusal = QStringLiteral("event index served twice with different payloads");
                return read;
            }
            continue;
        }
        if (event.eventIndex > lastIndex) {
            ++aboveCount;
            highestServed = std::max(highestServed, event.eventIndex);
        }
        kept.push_back(&event);
    }
    // n distinct indexes above lastIndex fill lastIndex + 1 ... lastIndex + n
    // exactly when the highest of them is lastIndex + n (no overflow: both
    // sides are at most the highest served index).
    if (highestServed - aboveCount > lastIndex) {
        read.refusal = QStringLiteral("event index beyond the events served");
        return read;
    }
    // One guarded key copy and one guarded scratch buffer for the whole batch.
    SecretKeyBatchDecryptor decryptor(key);
    read.batch.indexes.reserve(kept.size());
    read.batch.events.reserve(kept.size());
    for (const ServerEventResponse* event : kept) {
        read.batch.indexes.push_back(event->eventIndex);
        read.batch.events.push_back(eventLogDecrypt(event->encryptedData, decryptor));
    }
    return read;
}

// The queue's events encrypted under the key, numbered from 0 in queue order.
std::vector<EncryptedEventQueueItem> encryptQueue(const std::vector<TessarynEvent>& events, const SecretBuffer& key) {
    std::vector<EncryptedEventQueueItem> items;
    items.reserve(events.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        items.push_back({static_cast<int64_t>(i), PersoEventLogSynchro::encrypt(events[i], key)});
    }
    return items;
}

// Exactly the sent events leave the queue: the first equal occurrence of each,
// so that events queued meanwhile stay. The queue usually still starts with
// what was sent (events are only added behind it meanwhile): that prefix goes
// in one step, where removing the events one by one would move the rest of a
// large queue once per event.
void removeSentFromQueue(std::vector<TessarynEvent>& queue, const std::vector<TessarynEvent>& sent) {
    if (sent.size() <= queue.size() && std::equal(sent.begin(), sent.end(), queue.begin())) {
        queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(sent.size()));
        return;
    }
    for (const TessarynEvent& event : sent) {
        const auto found = std::find(queue.begin(), queue.end(), event);
        if (found != queue.end()) queue.erase(found);
    }
}

}  // namespace

int64_t PersoEventLogSynchro::highestIndex(const EventList& eventList) {
    return eventList.empty() ? -1 : eventList.rbegin()->first;
}

std::vector<int64_t> PersoEventLogSynchro::missingIndexes(const EventList& eventList) {
    // One walk of the held indexes, ascending: the gaps below the highest.
    std::vector<int64_t> missing;
    int64_t next = 0;
    for (const auto& [index, event] : eventList) {
        for (; next < index; ++next) missing.push_back(next);
        next = index + 1;
    }
    return missing;
}

QString PersoEventLogSynchro::encrypt(const TessarynEvent& event, const SecretBuffer& key) {
    std::string clear = event.toJsonSafe().dump();
    QString text = TessarynCryptographyV2::encryptWithSecretKey(
        QString::fromUtf8(clear.data(), static_cast<qsizetype>(clear.size())), key);
    sodium_memzero(clear.data(), clear.size());
    return text;
}

QCoro::Task<PersoEventLogBatch> PersoEventLogSynchro::readServedEvents(std::vector<ServerEventResponse> served,
                                                                      int64_t lastIndex,
                                                                      std::shared_ptr<const SecretBuffer> key,
                                                                      QString route) {
    EventLogReadBatch read;
    if (served.size() > kEventLogWorkerThreshold) {
        // The key and the payloads go in (and are released there); the events come out.
        auto payloads = std::make_shared<std::vector<ServerEventResponse>>(std::move(served));
        auto future = QtConcurrent::run([payloads = std::move(payloads), key, lastIndex]() mutable {
            auto result = std::make_shared<EventLogReadBatch>(eventLogReadAll(*payloads, lastIndex, key->view()));
            payloads.reset();
            return result;
        });
        const std::shared_ptr<EventLogReadBatch> result = co_await future;
        read = std::move(*result);
    } else {
        read = eventLogReadAll(served, lastIndex, key->view());
    }
    if (read.refusal) throw UnexpectedApiResult(route, 200, QStringLiteral("OK"), QString(), *read.refusal);
    co_return std::move(read.batch);
}

QCoro::Task<PersoEventLogExchange> PersoEventLogSynchro::exchange(PersoEventLogSide side) {
    const std::shared_ptr<const SecretBuffer> key = side.key;
    PersoEventLogExchange outcome;

    // Fetch what this log lacks.
    const int64_t lastIndex = highestIndex(side.eventList());
    auto fetching = side.fetch(lastIndex);
    PersoVaultEventsResponse fetched = co_await std::move(fetching);
    outcome.fetched = fetched.events.size();
    auto reading = readServedEvents(std::move(fetched.events), lastIndex, key, side.fetchRoute);
    PersoEventLogBatch batch = co_await std::move(reading);
    {
        // Stored a slice at a time (a first synchronisation brings the whole log).
        // An event above every stored index goes at the end of the log at once;
        // the others (an answer out of order) are gathered and put in together
        // after the last slice, so that no order of the answer costs a move of
        // the log per event.
        PersoSyncSlice slice;
        EventList::Builder outOfOrder;
        for (std::size_t i = 0; i < batch.indexes.size(); ++i) {
            if (slice.due()) {
                auto pausing = slice.yield();
                co_await std::move(pausing);
            }
            EventList& eventList = side.eventList();
            std::vector<TessarynEvent>& queue = side.queue();
            const int64_t index = batch.indexes[i];
            if (!batch.events[i]) {
                // Left out: the index shows among the missing ones and another
                // device uploads it again. Reported once, without content.
                if (side.unreadableReports &&
                    side.unreadableReports->firstTime(side.logId + u'#' + QString::number(index))) {
                    reportException(std::make_exception_ptr(UnreadableServerEventError()), side.reportContext,
                                    {{QStringLiteral("eventIndex"), QVariant::fromValue(index)}});
                }
                continue;
            }
            PersoSyncQueueRules::applyServerEvent(queue, *batch.events[i]);
            if (eventList.empty() || eventList.rbegin()->first < index) {
                eventList.emplace(index, std::move(*batch.events[i]));
            } else {
                outOfOrder.add(index, std::move(*batch.events[i]));
            }
        }
        if (outOfOrder.size() != 0) side.eventList().insertOrAssignAll(outOfOrder.finish());
        // What is left of the batch (100,000 emptied events after a first
        // synchronisation) is freed off the window's thread.
        releaseInWorker(std::make_shared<const PersoEventLogBatch>(std::move(batch)));
    }

    // Upload the queue as it stands now and the events other devices miss.
    const auto sent = std::make_shared<std::vector<TessarynEvent>>(side.queue());
    std::vector<EncryptedEventQueueItem> items;
    if (sent->size() > kEventLogWorkerThreshold) {
        // A large queue (an import) is encrypted in a worker so that the
        // window keeps drawing; the events are a copy that nothing else touches.
        auto future = QtConcurrent::run([events = std::shared_ptr<const std::vector<TessarynEvent>>(sent), key]() {
            return encryptQueue(*events, *key);
        });
        items = co_await future;
    } else {
        items = encryptQueue(*sent, *key);
    }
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
        // The items are handed over: the upload's text is made from them.
        auto uploading = side.upload(std::move(items), std::move(missingOfOthers));
        inserted = co_await std::move(uploading);
    }
    if (inserted.size() != sent->size()) throw IncompleteServerUpdateException();
    if (!inserted.empty()) {
        EventList& eventList = side.eventList();
        std::vector<TessarynEvent>& queue = side.queue();
        // Refuse a map that would overwrite events held before the upload.
        for (const auto& [tempId, index] : inserted) {
            if (tempId < 0 || tempId >= static_cast<int64_t>(sent->size()) || index < 0 || eventList.contains(index)) {
                throw IncompleteServerUpdateException();
            }
        }
        removeSentFromQueue(queue, *sent);
        // The sent list is this coroutine's own: its events move into the log.
        for (const auto& [tempId, index] : inserted) eventList.emplace(index, std::move((*sent)[tempId]));
    }
    outcome.inserted = inserted.size();
    co_return outcome;
}
