#pragma once

// The decrypted content of one personal vault: the log the personal server has
// accepted (keyed by server index), the events made on this device and not yet
// accepted, and the synchronisation metadata. The engine changes it in place.
//
// Its JSON text (toJsonString) holds the queue and the element counter, so the
// engine writes both to the vault file before it uploads the queue; at unlock
// raiseElementCounterToOwnIdentifiers() brings the counter up to every
// identifier the log and queue already use.

#include "business_logic/external_models/perso_vault_metadata/PersoVaultMetadata.h"
#include "business_logic/external_models/tessaryn_event/TessarynEvent.h"
#include "business_logic/services/helpers/EventListSerializer.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class RawPersoVaultContent {
public:
    EventList eventList;
    std::vector<TessarynEvent> eventQueue;
    PersoVaultMetadata metadata;

    RawPersoVaultContent(EventList eventList, std::vector<TessarynEvent> eventQueue, PersoVaultMetadata metadata)
        : eventList(std::move(eventList)), eventQueue(std::move(eventQueue)), metadata(std::move(metadata)) {}

    // Empty log and queue, the virgin metadata: a vault that is not unlocked.
    static RawPersoVaultContent virgin();

    // Reads the content's JSON text. "eventList" (an object) and "eventQueue"
    // (an array of objects) may be absent (empty), "metadata" too (virgin);
    // present, null or of another type, they raise JsonTypeError. Events that do
    // not parse are kept as UnknownEvents; log members that are not events are
    // dropped with a report (EventListSerializer). Raises JsonFormatError on a
    // text that is not JSON. Nothing partial is built.
    static RawPersoVaultContent fromJsonString(std::string_view text);

    // {"eventList":{...},"eventQueue":[...],"metadata":{...}}, without whitespace.
    std::string toJsonString() const;
    // The same text appended to out (a buffer kept from an earlier text is
    // reused when it has the room).
    void appendJsonString(std::string& out) const;

    // The highest counter among the vault's own identifiers ("<device>_<counter>")
    // in the log and the queue, or -1 when there is none.
    int64_t highestOwnElementCounter() const;
    // Raises metadata.lastElementIndex to highestOwnElementCounter() when it is
    // below; true when it changed (the engine then writes the content).
    bool raiseElementCounterToOwnIdentifiers();

    // The index a device takes when it joins this vault (log, then queue).
    int64_t nextDeviceIndex() const { return ::nextDeviceIndex(eventList, eventQueue); }

    bool operator==(const RawPersoVaultContent&) const = default;
};

// Reads an "eventQueue" array: each element must be an object, read by the
// tolerant event reader. Shared with the shared vault content.
std::vector<TessarynEvent> readEventQueue(const Json& array);
Json writeEventQueue(const std::vector<TessarynEvent>& eventQueue);
// The compact text {"eventList":…,"eventQueue":[…] of a content, written
// without building a JSON tree of the log or of any event; the caller appends
// its last member and the closing brace.
std::string logAndQueueText(const EventList& eventList, const std::vector<TessarynEvent>& eventQueue);
void appendLogAndQueueText(std::string& out, const EventList& eventList, const std::vector<TessarynEvent>& eventQueue);
