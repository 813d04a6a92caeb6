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
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One element and its copy in another log: the element's id as the vault's
// state shows it (inside a shared vault: "<shared vault id>/<id>"), the
// copy's id as its log knows it.
struct SharedElementCopy {
    QString elementId;
    QString copyId;

    bool operator==(const SharedElementCopy&) const = default;
};

// A shared vault given back to the vault on this device ("unshared") whose
// unsharing is not finished: the copies of its elements were queued in the
// vault together with it, the shared vault is still to be deleted for every
// member once they are on the server. {"sharedVaultId": text, "copies":
// [{"elementId": text, "copyId": text}, ...]} in the file: each element of
// the shared vault copied (the element asked first, then its tree in the
// order copied) and its copy in the vault. "copies" is absent from the
// unsharings written before it existed (none here).
struct PendingUnsharing {
    QString sharedVaultId;
    std::optional<std::vector<SharedElementCopy>> copies;

    bool operator==(const PendingUnsharing&) const = default;
};

// Elements of the vault copied into a new shared vault of theirs ("shared")
// whose sharing is not finished: the copies were written in the shared vault's
// file before the vault's file held the shared vault's creation and this,
// together; each element is to be deleted from the vault once its copy is on
// the server. {"sharedVaultId": text, "copies": [{"elementId": text,
// "copyId": text}, ...]} in the file: the element asked (an item or a folder)
// first, then the elements of its tree in the order they were copied.
struct PendingSharing {
    QString sharedVaultId;
    std::vector<SharedElementCopy> copies;

    bool operator==(const PendingSharing&) const = default;
};

class RawPersoVaultContent {
public:
    EventList eventList;
    std::vector<TessarynEvent> eventQueue;
    PersoVaultMetadata metadata;
    // In the order asked; each shared vault at most once. Only this device's:
    // never sent.
    std::vector<PendingUnsharing> pendingUnsharings;
    // In the order asked; each shared vault at most once. Only this device's:
    // never sent.
    std::vector<PendingSharing> pendingSharings;

    RawPersoVaultContent(EventList eventList, std::vector<TessarynEvent> eventQueue, PersoVaultMetadata metadata,
                         std::vector<PendingUnsharing> pendingUnsharings = {},
                         std::vector<PendingSharing> pendingSharings = {})
        : eventList(std::move(eventList)),
          eventQueue(std::move(eventQueue)),
          metadata(std::move(metadata)),
          pendingUnsharings(std::move(pendingUnsharings)),
          pendingSharings(std::move(pendingSharings)) {}

    // Empty log and queue, the virgin metadata: a vault that is not unlocked.
    static RawPersoVaultContent virgin();

    // Reads the content's JSON text. "eventList" (an object) and "eventQueue"
    // (an array of objects) may be absent (empty), "metadata" too (virgin);
    // present, null or of another type, they raise JsonTypeError. Events that do
    // not parse are kept as UnknownEvents; log members that are not events are
    // dropped with a report (EventListSerializer). "pendingUnsharings" (an
    // array of {"sharedVaultId", "copies"?}) and "pendingSharings" (an array of
    // {"sharedVaultId","copies"}) are none when absent (files written
    // before they existed). Raises JsonFormatError on a text that is not JSON.
    // Nothing partial is built.
    static RawPersoVaultContent fromJsonString(std::string_view text);

    // {"eventList":{...},"eventQueue":[...],"metadata":{...}}, without
    // whitespace, then "pendingUnsharings" and "pendingSharings", each only
    // when there is one.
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

// The value of "pendingUnsharings" (JsonTypeError on another shape; an
// entry's "sharedVaultId" a text, its "copies", when present, as a pending
// sharing's: null is refused).
std::vector<PendingUnsharing> readPendingUnsharings(const Json& value);
// The value of "pendingSharings" (JsonTypeError on another shape; an entry's
// "sharedVaultId" a text, its "copies" an array of objects whose
// "elementId" and "copyId" are texts).
std::vector<PendingSharing> readPendingSharings(const Json& value);

// Reads an "eventQueue" array: each element must be an object, read by the
// tolerant event reader. Shared with the shared vault content.
std::vector<TessarynEvent> readEventQueue(const Json& array);
Json writeEventQueue(const std::vector<TessarynEvent>& eventQueue);
// The compact text {"eventList":…,"eventQueue":[…] of a content, written
// without building a JSON tree of the log or of any event; the caller appends
// its last member and the closing brace.
std::string logAndQueueText(const EventList& eventList, const std::vector<TessarynEvent>& eventQueue);
void appendLogAndQueueText(std::string& out, const EventList& eventList, const std::vector<TessarynEvent>& eventQueue);
