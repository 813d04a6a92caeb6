#pragma once

// The content of one personal shared vault: its own log (keyed by server
// index), its own queue and its own element counter. Stored as the compact text
// of toJson(), encrypted under the shared vault's key.

#include "business_logic/external_models/tessaryn_event/TessarynEvent.h"
#include "business_logic/services/helpers/EventListSerializer.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class RawPersoSharedVaultContent {
public:
    EventList eventList;
    std::vector<TessarynEvent> eventQueue;
    // -1 before the first element.
    int64_t lastElementIndex = -1;

    RawPersoSharedVaultContent(EventList eventList, std::vector<TessarynEvent> eventQueue, int64_t lastElementIndex)
        : eventList(std::move(eventList)), eventQueue(std::move(eventQueue)), lastElementIndex(lastElementIndex) {}

    static RawPersoSharedVaultContent virgin() { return {{}, {}, -1}; }

    // "eventList" and "eventQueue" as in the personal vault content;
    // "lastElementIndex" a JSON integer (3.0 refused), -1 when absent.
    static RawPersoSharedVaultContent fromJson(const Json& object);
    // The same from the content's text, read without building a JSON tree
    // (reports come in the order of the text). JsonFormatError on a text that
    // is not JSON.
    static RawPersoSharedVaultContent fromJsonString(std::string_view text);
    // "eventList", "eventQueue", "lastElementIndex".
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
