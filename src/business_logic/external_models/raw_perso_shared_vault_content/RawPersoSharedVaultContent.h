#pragma once

// The content of one personal shared vault: its own log (keyed by server
// index), its own queue, its own element counter and the recipient removals
// the personal server has not confirmed yet. Stored as the compact text of
// toJson(), encrypted under the shared vault's key.

#include "business_logic/external_models/tessaryn_event/TessarynEvent.h"
#include "business_logic/services/helpers/EventListSerializer.h"

#include <QString>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A recipient whose removal ("sharedVaultRemoveRecipient" in the log, then
// "remove-recipient-from-shared-vault" on the server) was asked on this
// device and not yet confirmed by the server: its index and the server id of
// its personal vault. {"idx": integer, "serverId": text} in the file.
struct PendingRecipientRemoval {
    int64_t idx = 0;
    QString serverId;

    bool operator==(const PendingRecipientRemoval&) const = default;
};

class RawPersoSharedVaultContent {
public:
    EventList eventList;
    std::vector<TessarynEvent> eventQueue;
    // -1 before the first element.
    int64_t lastElementIndex = -1;
    // In the order asked; each server id at most once.
    std::vector<PendingRecipientRemoval> pendingRecipientRemovals;

    RawPersoSharedVaultContent(EventList eventList, std::vector<TessarynEvent> eventQueue, int64_t lastElementIndex,
                               std::vector<PendingRecipientRemoval> pendingRecipientRemovals = {})
        : eventList(std::move(eventList)),
          eventQueue(std::move(eventQueue)),
          lastElementIndex(lastElementIndex),
          pendingRecipientRemovals(std::move(pendingRecipientRemovals)) {}

    static RawPersoSharedVaultContent virgin() { return {{}, {}, -1}; }

    // "eventList" and "eventQueue" as in the personal vault content;
    // "lastElementIndex" a JSON integer (3.0 refused), -1 when absent;
    // "pendingRecipientRemovals" an array of {"idx", "serverId"}, none when
    // absent (files written before it existed).
    static RawPersoSharedVaultContent fromJson(const Json& object);
    // The same from the content's text, read without building a JSON tree
    // (reports come in the order of the text). JsonFormatError on a text that
    // is not JSON.
    static RawPersoSharedVaultContent fromJsonString(std::string_view text);
    // "eventList", "eventQueue", "lastElementIndex", then
    // "pendingRecipientRemovals" only when there is one.
    Json toJson() const;
    // compactJson(toJson()), written without building the tree.
    std::string toJsonString() const;

    // The highest counter among the shared vault's own identifiers
    // ("<recipient>_<device>_<counter>") in its log and queue, or -1.
    int64_t highestOwnElementCounter() const;
    // Raises lastElementIndex to it when below; true when it changed.
    bool raiseElementCounterToOwnIdentifiers();

    bool operator==(const RawPersoSharedVaultContent&) const = default;
};

// The value of "pendingRecipientRemovals" (JsonTypeError on another shape; an
// entry's "idx" a JSON integer, its "serverId" a text).
std::vector<PendingRecipientRemoval> readPendingRecipientRemovals(const Json& value);
