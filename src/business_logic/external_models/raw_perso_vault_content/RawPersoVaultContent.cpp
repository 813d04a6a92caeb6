#include "business_logic/external_models/raw_perso_vault_content/RawPersoVaultContent.h"

#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/services/helpers/ElementCounterScan.h"
#include "business_logic/services/helpers/EventLogStreamReader.h"

namespace {

// The value under key when the key is present (null included), else nullptr.
const Json* presentMember(const Json& object, std::string_view key) {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

}  // namespace

std::vector<TessarynEvent> readEventQueue(const Json& array) {
    if (!array.is_array()) throw JsonTypeError("eventQueue", "array", jsonTypeName(array));
    std::vector<TessarynEvent> queue;
    queue.reserve(array.size());
    for (const Json& element : array) queue.push_back(TessarynEvent::fromJsonSafe(jsonread::object(element, "eventQueue")));
    return queue;
}

Json writeEventQueue(const std::vector<TessarynEvent>& eventQueue) {
    Json array = Json::array();
    for (const TessarynEvent& event : eventQueue) array.push_back(event.toJsonSafe());
    return array;
}

RawPersoVaultContent RawPersoVaultContent::virgin() { return {{}, {}, PersoVaultMetadata::virgin()}; }

RawPersoVaultContent RawPersoVaultContent::fromJsonString(std::string_view text) {
    // The log is read member by member while parsing; the rest is small.
    EventLogStreamResult read = EventLogStreamReader::read(text);
    const Json& root = read.rest;
    const Json* list = presentMember(root, "eventList");  // only when not an object
    const Json* queue = presentMember(root, "eventQueue");
    const Json* metadata = presentMember(root, "metadata");
    if (list) jsonread::object(*list, "eventList");
    if (queue && !queue->is_array()) throw JsonTypeError("eventQueue", "array", jsonTypeName(*queue));
    if (metadata) jsonread::object(*metadata, "metadata");

    PersoVaultMetadata readMetadata = metadata ? PersoVaultMetadata::fromJson(*metadata) : PersoVaultMetadata::virgin();
    std::vector<TessarynEvent> readQueue = queue ? readEventQueue(*queue) : std::vector<TessarynEvent>{};
    EventList readList = read.eventList ? std::move(*read.eventList) : EventList{};
    return {std::move(readList), std::move(readQueue), std::move(readMetadata)};
}

std::string RawPersoVaultContent::toJsonString() const {
    // Written piece by piece: the same text as one compact dump of
    // {"eventList":..., "eventQueue":..., "metadata":...}, without holding the
    // whole log as one JSON tree.
    std::string out;
    out.reserve(256 + 160 * (eventList.size() + eventQueue.size()));
    out += R"({"eventList":)";
    EventListSerializer::appendCompactText(eventList, out);
    out += R"(,"eventQueue":[)";
    bool first = true;
    for (const TessarynEvent& event : eventQueue) {
        if (!first) out += ',';
        first = false;
        out += compactJson(event.toJsonSafe());
    }
    out += R"(],"metadata":)";
    out += compactJson(metadata.toJson());
    out += '}';
    return out;
}

int64_t RawPersoVaultContent::highestOwnElementCounter() const {
    return ElementCounterScan::highestCounter(eventList, eventQueue, 2);
}

bool RawPersoVaultContent::raiseElementCounterToOwnIdentifiers() {
    const int64_t highest = highestOwnElementCounter();
    if (highest <= metadata.lastElementIndex) return false;
    metadata = metadata.withLastElementIndex(highest);
    return true;
}
