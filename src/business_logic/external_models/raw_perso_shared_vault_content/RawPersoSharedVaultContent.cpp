/*
 * Reads and writes the content of one personal shared vault, as a JSON tree or directly as text,
 * and keeps its element counter level with the identifiers it already holds. The two writers must
 * agree on keys, order and omissions, and the two readers must accept the same shapes. A change to
 * the format therefore touches all four.
 */
#include "business_logic/external_models/raw_perso_shared_vault_content/RawPersoSharedVaultContent.h"

#include "business_logic/external_models/raw_perso_vault_content/PersoContentReader.h"
#include "business_logic/external_models/raw_perso_vault_content/RawPersoVaultContent.h"
#include "business_logic/services/foundation/CompactJsonWriter.h"
#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/services/helpers/ElementCounterScan.h"

RawPersoSharedVaultContent RawPersoSharedVaultContent::fromJson(const Json& object) {
    jsonread::object(object);
    const auto list = object.find("eventList");
    const auto queue = object.find("eventQueue");
    // Both containers have their type checked before any event is read, so a wrong eventQueue type
    // is reported ahead of a bad event inside eventList.
    if (list != object.end()) jsonread::object(*list, "eventList");
    if (queue != object.end() && !queue->is_array())
        throw JsonTypeError("eventQueue", "array", jsonTypeName(*queue));
    // An absent counter reads as -1, the value a virgin content starts with.
    const int64_t counter =
        object.contains("lastElementIndex") ? jsonread::requiredStrictInt(object, "lastElementIndex") : -1;

    const auto pending = object.find("pendingRecipientRemovals");
    std::vector<PendingRecipientRemoval> removals =
        pending != object.end() ? readPendingRecipientRemovals(*pending) : std::vector<PendingRecipientRemoval>{};

    std::vector<TessarynEvent> readQueue = queue != object.end() ? readEventQueue(*queue) : std::vector<TessarynEvent>{};
    EventList readList = list != object.end() ? EventListSerializer::fromJson(*list) : EventList{};
    return {std::move(readList), std::move(readQueue), counter, std::move(removals)};
}

std::vector<PendingRecipientRemoval> readPendingRecipientRemovals(const Json& value) {
    if (!value.is_array()) throw JsonTypeError("pendingRecipientRemovals", "array", jsonTypeName(value));
    std::vector<PendingRecipientRemoval> removals;
    for (const Json& entry : value) {
        // The error names the list's key, as an entry that is not an object has no key of its own
        // to report.
        if (!entry.is_object()) throw JsonTypeError("pendingRecipientRemovals", "object", jsonTypeName(entry));
        removals.push_back({jsonread::requiredStrictInt(entry, "idx"), jsonread::requiredString(entry, "serverId")});
    }
    return removals;
}

RawPersoSharedVaultContent RawPersoSharedVaultContent::fromJsonString(std::string_view text) {
    JsonOnDemand json(text, JsonOnDemand::Borrowed{});
    return PersoContentReader::readSharedVault(json);
}

std::string RawPersoSharedVaultContent::toJsonString() const {
    // This text is an object left open: the parts below each begin with a comma, and the last
    // brace closes it. With counter 4 and one removal of idx 2 and serverId "ab", what follows is
    // ,"lastElementIndex":4,"pendingRecipientRemovals":[{"idx":2,"serverId":"ab"}]}.
    std::string out = logAndQueueText(eventList, eventQueue);
    out += R"(,"lastElementIndex":)";
    compactjson::appendInt(out, lastElementIndex);
    if (!pendingRecipientRemovals.empty()) {
        out += R"(,"pendingRecipientRemovals":[)";
        bool first = true;
        for (const PendingRecipientRemoval& removal : pendingRecipientRemovals) {
            if (!first) out += ',';
            first = false;
            out += R"({"idx":)";
            compactjson::appendInt(out, removal.idx);
            out += R"(,"serverId":)";
            compactjson::appendString(out, removal.serverId);
            out += '}';
        }
        out += ']';
    }
    out += '}';
    return out;
}

Json RawPersoSharedVaultContent::toJson() const {
    Json root = Json::object();
    root["eventList"] = EventListSerializer::toJson(eventList);
    root["eventQueue"] = writeEventQueue(eventQueue);
    root["lastElementIndex"] = lastElementIndex;
    // With no removals the key is left out, which fromJson reads back as an empty list.
    if (!pendingRecipientRemovals.empty()) {
        Json removals = Json::array();
        for (const PendingRecipientRemoval& removal : pendingRecipientRemovals) {
            Json entry = Json::object();
            entry["idx"] = removal.idx;
            entry["serverId"] = toStd(removal.serverId);
            removals.push_back(std::move(entry));
        }
        root["pendingRecipientRemovals"] = std::move(removals);
    }
    return root;
}

int64_t RawPersoSharedVaultContent::highestOwnElementCounter() const {
    return ElementCounterScan::highestCounter(eventList, eventQueue, 3);
}

// The counter only rises. With lastElementIndex 4, a highest counter of 7 sets it to 7 and returns
// true, while 4 or -1 leaves it alone and returns false. A second call without new events returns
// false.
bool RawPersoSharedVaultContent::raiseElementCounterToOwnIdentifiers() {
    const int64_t highest = highestOwnElementCounter();
    if (highest <= lastElementIndex) return false;
    lastElementIndex = highest;
    return true;
}
