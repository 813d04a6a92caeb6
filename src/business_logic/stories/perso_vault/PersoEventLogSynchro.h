#pragma once

// The exchange of one event log with the personal server, common to the
// device synchronisation of a personal vault and to the synchronisation of a
// personal shared vault (the same steps on two kinds of log):
//
//  1. fetch the events after the highest held index and check the answer
//     (readServedEvents below);
//  2. decrypt each one under the log's key (a worker for a large batch); one
//     that does not decrypt to an event object is left out, so that its index
//     shows among the missing ones, and reported once per index without its
//     content;
//  3. for each readable event in the order received: the duplicate rule and
//     the conflict rule on the queue (PersoSyncQueueRules), then the event
//     stored under its index;
//  4. the upload of the queue as it stands then (tempId = position) and of the
//     held events other devices miss, after the write-ahead hook (the queue
//     and counters reach the disk before the server may accept them);
//  5. the server's map checked (one entry per queued event sent, tempIds in
//     range, no index already held before the upload) and applied: each sent
//     event stored under its index, and exactly the sent events leave the
//     queue (the first equal occurrence of each), so that an event queued
//     while the upload waited stays for the next time.
//
// What follows (file written, missing list, status) is the caller's, with
// highestIndex() and missingIndexes(). Runs on the UI thread; the log is
// reached through the accessors after every wait, which fail when it is gone
// (a lock).

#include "business_logic/external_models/encrypted_event/EncryptedEvent.h"
#include "business_logic/external_models/encrypted_event_queue_item/EncryptedEventQueueItem.h"
#include "business_logic/external_models/perso_vault_events_response/PersoVaultEventsResponse.h"
#include "business_logic/external_models/raw_perso_vault_content/RawPersoVaultContent.h"
#include "business_logic/external_models/tessaryn_event/TessarynEvent.h"
#include "business_logic/services/foundation/OncePerRun.h"
#include "business_logic/services/foundation/SecretBuffer.h"

#include <QCoroTask>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// What differs between the two kinds of log.
struct PersoEventLogSide {
    // The fetch route, named by the error of an out-of-range index.
    QString fetchRoute;
    // Where an unreadable event is reported, and the key prefix of its
    // once-per-run report.
    QString reportContext;
    QString logId;
    OncePerRun* unreadableReports = nullptr;
    // The log's key (32 bytes).
    std::shared_ptr<const SecretBuffer> key;
    // The stored events and the queue; each call fails when the log is gone.
    std::function<EventList&()> eventList;
    std::function<std::vector<TessarynEvent>&()> queue;
    // The server calls.
    std::function<QCoro::Task<PersoVaultEventsResponse>(int64_t lastIndex)> fetch;
    std::function<QCoro::Task<std::map<int64_t, int64_t>>(std::vector<EncryptedEventQueueItem> queue,
                                                          std::vector<EncryptedEvent> missingOfOthers)>
        upload;
    // Called before an upload is sent.
    std::function<QCoro::Task<>()> writeAhead;
};

// A fetched answer, checked and read: the indexes in the order served (the
// copy of an event served twice at its index dropped) and their events (none:
// the payload does not decrypt to an event object).
struct PersoEventLogBatch {
    std::vector<int64_t> indexes;
    std::vector<std::optional<TessarynEvent>> events;
};

// What the steps after a device synchronisation's exchange need of the whole
// stored log, gathered in one walk: its highest and missing indexes, and the
// few stored events those steps read, each kind in index order.
struct PersoStoredLogDigest {
    int64_t highestIndex = -1;
    std::vector<int64_t> missingIndexes;
    // Creations and drops of shared vaults.
    std::vector<TessarynEvent> sharedVaultEvents;
    // The events the trusted-contact list applies.
    std::vector<TessarynEvent> trustedContactEvents;
    std::vector<TessarynEvent> deviceAdditions;
};

struct PersoEventLogExchange {
    // Events the server returned (unreadable ones included).
    std::size_t fetched = 0;
    // Queued events the server accepted.
    std::size_t inserted = 0;
};

class PersoEventLogSynchro {
public:
    // Steps 1 to 5 above. Failures pass on (IncompleteServerUpdateException for
    // a map that does not match the events sent; the queue is then whole).
    static QCoro::Task<PersoEventLogExchange> exchange(PersoEventLogSide side);

    // The events a server served after lastIndex (the highest index held, -1
    // for none; an answer may also hold lower indexes that were reported
    // missing), as every reader of a log takes them. The answer is refused
    // whole (UnexpectedApiResult naming route) before anything is decrypted
    // when an index is negative, when one index comes with two different
    // payloads (which one the log holds is unknown), or when the indexes above
    // lastIndex are not lastIndex + 1, lastIndex + 2, ... without a gap (the
    // server numbers its log consecutively from 0, so an index beyond the
    // events it served names nothing it holds). Each payload is opened in
    // guarded memory and parsed there: only the event's fields come out, the
    // clear text is wiped. A large answer is read in a worker. UI thread.
    static QCoro::Task<PersoEventLogBatch> readServedEvents(std::vector<ServerEventResponse> served, int64_t lastIndex,
                                                            std::shared_ptr<const SecretBuffer> key, QString route);

    // The highest held index, -1 for an empty log.
    static int64_t highestIndex(const EventList& eventList);
    // Every index from 0 below the highest held one that the log lacks, ascending.
    static std::vector<int64_t> missingIndexes(const EventList& eventList);
    // The event's payload: its JSON text, without whitespace, under the key.
    static QString encrypt(const TessarynEvent& event, const SecretBuffer& key);
};
