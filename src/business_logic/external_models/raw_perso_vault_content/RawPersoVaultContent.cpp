#include "business_logic/external_models/raw_perso_vault_content/RawPersoVaultContent.h"

#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/services/helpers/ElementCounterScan.h"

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
    const Json root = parseJson(text);
    jsonread::object(root);
    // Every part is checked before the logs are read, so that a type error
    // raises before any report is made.
    const Json* list = presentMember(root, "eventList");
    const Json* queue = presentMember(root, "eventQueue");
    const Json* metadata = presentMember(root, "metadata");
    if (list) jsonread::object(*list, "eventList");
    if (queue && !queue->is_array()) throw JsonTypeError("eventQueue", "array", jsonTypeName(*queue));
    if (metadata) jsonread::object(*metadata, "metadata");

    PersoVaultMetadata readMetadata = metadata ? PersoVaultMetadata::fromJson(*metadata) : PersoVaultMetadata::virgin();
    std::vector<TessarynEvent> readQueue = queue ? readEventQueue(*queue) : std::vector<TessarynEvent>{};
    EventList readList = list ? EventListSerializer::fromJson(*list) : EventList{};
    return {std::move(readList), std::move(readQueue), std::move(readMetadata)};
}

std::string RawPersoVaultContent::toJsonString() const {
    Json root = Json::object();
    root["eventList"] = EventListSerializer::toJson(eventList);
    root["eventQueue"] = writeEventQueue(eventQueue);
    root["metadata"] = metadata.toJson();
    return compactJson(root);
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
