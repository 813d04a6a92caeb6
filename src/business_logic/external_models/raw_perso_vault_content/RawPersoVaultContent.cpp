/*
 * Turns a personal vault's content into compact JSON text and back. Reading text goes through
 * PersoContentReader, which calls back into readPendingUnsharings and readPendingSharings here for
 * the two pending lists. Writing appends to one string: appendLogAndQueueText opens the root
 * object and appendJsonString adds the remaining members and closes it. The reader and writer of
 * each pending list must agree on which keys may be absent. The content can also raise its element
 * counter to the highest one found in its own events.
 */
#include "business_logic/external_models/raw_perso_vault_content/RawPersoVaultContent.h"

#include "business_logic/external_models/raw_perso_vault_content/PersoContentReader.h"
#include "business_logic/external_models/tessaryn_event/TessarynEventWriter.h"
#include "business_logic/services/foundation/CompactJsonWriter.h"
#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/services/helpers/ElementCounterScan.h"

// Strict about the array's shape: a value that is not an array throws, and each element goes
// through jsonread::object before it is converted, so no partly filled queue is returned on an
// error.
std::vector<TessarynEvent> readEventQueue(const Json& array) {
    if (!array.is_array()) throw JsonTypeError("eventQueue", "array", jsonTypeName(array));
    std::vector<TessarynEvent> queue;
    queue.reserve(array.size());
    for (const Json& element : array) queue.push_back(TessarynEvent::fromJsonSafe(jsonread::object(element, "eventQueue")));
    return queue;
}

// The returned text is not complete JSON, since the root object is still open: two empty parts end
// in "eventQueue":[] with no closing brace. The caller must append it, after any members of its
// own.
std::string logAndQueueText(const EventList& eventList, const std::vector<TessarynEvent>& eventQueue) {
    std::string out;
    appendLogAndQueueText(out, eventList, eventQueue);
    return out;
}

void appendLogAndQueueText(std::string& out, const EventList& eventList, const std::vector<TessarynEvent>& eventQueue) {
    // A size guess that saves regrowth, not a limit: 8 logged and 2 queued events reserve 256 +
    // 160 * 10 = 1856 bytes beyond what out already holds.
    out.reserve(out.size() + 256 + 160 * (eventList.size() + eventQueue.size()));
    out += R"({"eventList":)";
    EventListSerializer::appendCompactText(eventList, out);
    out += R"(,"eventQueue":[)";
    bool first = true;
    for (const TessarynEvent& event : eventQueue) {
        if (!first) out += ',';
        first = false;
        TessarynEventWriter::appendCompactSafe(event, out);
    }
    out += ']';
}

Json writeEventQueue(const std::vector<TessarynEvent>& eventQueue) {
    Json array = Json::array();
    for (const TessarynEvent& event : eventQueue) array.push_back(event.toJsonSafe());
    return array;
}

// The pending lists are left out of the initializer and start empty, so a virgin content is
// written without their keys.
RawPersoVaultContent RawPersoVaultContent::virgin() { return {{}, {}, PersoVaultMetadata::virgin()}; }

RawPersoVaultContent RawPersoVaultContent::fromJsonString(std::string_view text) {
    JsonOnDemand json(text, JsonOnDemand::Borrowed{});
    // readVault first tries a whole parse of the same text and uses this On-Demand reader's walk
    // only when that gives no result.
    return PersoContentReader::readVault(json);
}

std::string RawPersoVaultContent::toJsonString() const {
    // Written piece by piece: the same text as one compact dump of
    // {"eventList":..., "eventQueue":..., "metadata":...}, without building a
    // JSON tree of the log or of any event.
    std::string out;
    appendJsonString(out);
    return out;
}

namespace {

// [{"elementId": text, "copyId": text}, ...]
void appendElementCopies(std::string& out, const std::vector<SharedElementCopy>& copies) {
    out += '[';
    bool first = true;
    for (const SharedElementCopy& copy : copies) {
        if (!first) out += ',';
        first = false;
        out += R"({"elementId":)";
        compactjson::appendString(out, copy.elementId);
        out += R"(,"copyId":)";
        compactjson::appendString(out, copy.copyId);
        out += '}';
    }
    out += ']';
}

// Serves both pending lists. A copy that is not an object throws, so a list is never returned with
// that entry silently missing.
std::vector<SharedElementCopy> readElementCopies(const Json& entry) {
    std::vector<SharedElementCopy> copies;
    for (const Json& copy : jsonread::requiredArray(entry, "copies")) {
        if (!copy.is_object()) throw JsonTypeError("copies", "object", jsonTypeName(copy));
        copies.push_back({jsonread::requiredString(copy, "elementId"), jsonread::requiredString(copy, "copyId")});
    }
    return copies;
}

}  // namespace

// Appends after whatever out already holds, without clearing it.
void RawPersoVaultContent::appendJsonString(std::string& out) const {
    appendLogAndQueueText(out, eventList, eventQueue);
    out += R"(,"metadata":)";
    compactjson::appendJson(out, metadata.toJson());
    // An empty list writes no key at all, and readVault turns an absent key back into an empty
    // list, so the round trip holds.
    if (!pendingUnsharings.empty()) {
        out += R"(,"pendingUnsharings":[)";
        bool first = true;
        for (const PendingUnsharing& unsharing : pendingUnsharings) {
            if (!first) out += ',';
            first = false;
            out += R"({"sharedVaultId":)";
            compactjson::appendString(out, unsharing.sharedVaultId);
            // Absent copies and an empty list are distinct: the first writes no key, the second
            // writes "copies":[].
            if (unsharing.copies) {
                out += R"(,"copies":)";
                appendElementCopies(out, *unsharing.copies);
            }
            out += '}';
        }
        out += ']';
    }
    if (!pendingSharings.empty()) {
        out += R"(,"pendingSharings":[)";
        bool first = true;
        for (const PendingSharing& sharing : pendingSharings) {
            if (!first) out += ',';
            first = false;
            out += R"({"sharedVaultId":)";
            compactjson::appendString(out, sharing.sharedVaultId);
            // Written even when empty, because readPendingSharings asks for this key in each
            // entry.
            out += R"(,"copies":)";
            appendElementCopies(out, sharing.copies);
            out += '}';
        }
        out += ']';
    }
    out += '}';
}

std::vector<PendingUnsharing> readPendingUnsharings(const Json& value) {
    if (!value.is_array()) throw JsonTypeError("pendingUnsharings", "array", jsonTypeName(value));
    std::vector<PendingUnsharing> unsharings;
    for (const Json& entry : value) {
        if (!entry.is_object()) throw JsonTypeError("pendingUnsharings", "object", jsonTypeName(entry));
        PendingUnsharing unsharing{jsonread::requiredString(entry, "sharedVaultId"), std::nullopt};
        // Without the key, copies stays nullopt rather than becoming an empty list, matching what
        // appendJsonString writes.
        if (entry.contains("copies")) unsharing.copies = readElementCopies(entry);
        unsharings.push_back(std::move(unsharing));
    }
    return unsharings;
}

std::vector<PendingSharing> readPendingSharings(const Json& value) {
    if (!value.is_array()) throw JsonTypeError("pendingSharings", "array", jsonTypeName(value));
    std::vector<PendingSharing> sharings;
    for (const Json& entry : value) {
        if (!entry.is_object()) throw JsonTypeError("pendingSharings", "object", jsonTypeName(entry));
        sharings.push_back({jsonread::requiredString(entry, "sharedVaultId"), readElementCopies(entry)});
    }
    return sharings;
}

int64_t RawPersoVaultContent::highestOwnElementCounter() const {
    return ElementCounterScan::highestCounter(eventList, eventQueue, 2);
}

// The counter only moves up. With lastElementIndex 7, a highest counter of 9 stores 9 and returns
// true, while 7 or less changes nothing and returns false. Only the metadata in memory changes, so
// a caller that wants it kept must write the content out again.
bool RawPersoVaultContent::raiseElementCounterToOwnIdentifiers() {
    const int64_t highest = highestOwnElementCounter();
    if (highest <= metadata.lastElementIndex) return false;
    metadata = metadata.withLastElementIndex(highest);
    return true;
}
