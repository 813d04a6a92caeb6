#include "business_logic/external_models/raw_perso_vault_content/PersoContentReader.h"

#include "business_logic/external_models/tessaryn_event/TessarynEventReader.h"
#include "business_logic/services/foundation/DecimalInt.h"
#include "business_logic/services/foundation/ErrorReporter.h"

#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

namespace {

using OnDemandValue = JsonOnDemand::Value;
using OnDemandKind = JsonOnDemand::Kind;

// Depths of the parts: the root object is at depth 1.
constexpr int kContentPartDepth = 2;
constexpr int kContentEventDepth = 3;

// A log member's name as a decimal index (parseDecimalInt64's rules), read
// from its bytes when it has no escape.
std::optional<int64_t> logMemberIndex(JsonOnDemand& json, const JsonOnDemand::Key& key) {
    if (key.escaped) return parseDecimalInt64(json.keyText(key));
    const std::string_view name = key.raw;
    std::size_t i = 0;
    bool negative = false;
    if (!name.empty() && (name[0] == '+' || name[0] == '-')) {
        negative = name[0] == '-';
        i = 1;
    }
    if (i >= name.size()) return std::nullopt;
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    int64_t value = 0;  // accumulated as a negative number, so that INT64_MIN is reachable
    for (; i < name.size(); ++i) {
        const char c = name[i];
        if (c < '0' || c > '9') return std::nullopt;
        const int digit = c - '0';
        if (value < (kMin + digit) / 10) return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative) return value;
    if (value == kMin) return std::nullopt;
    return -value;
}

// One root part that is read as it comes: absent, read, or of another type (its type's name).
struct ContentPart {
    bool present = false;
    std::string wrongType;  // empty when of the expected type
};

// The event of an object, read when converted: a log's entry is built from it
// without moving the event.
struct ContentEventRead {
    JsonOnDemand& json;
    JsonOnDemand::Object& object;
    operator TessarynEvent() const { return TessarynEventReader::readSafe(json, object, kContentEventDepth); }  // NOLINT
};

// A log member's name of plain decimal digits (as this system writes them),
// read without finding the name's end first; nullopt for any other name.
std::optional<int64_t> logMemberPlainIndex(JsonOnDemand::Field& field) {
    constexpr int kMaxPlainDigits = 18;  // below int64's range whatever the digits
    const char* const name = reinterpret_cast<const char*>(field.key().raw());
    int64_t value = 0;
    int digits = 0;
    for (; digits < kMaxPlainDigits; ++digits) {
        const unsigned digit = static_cast<unsigned>(static_cast<unsigned char>(name[digits])) - '0';
        if (digit > 9) break;
        value = value * 10 + static_cast<int64_t>(digit);
    }
    if (digits == 0 || name[digits] != '"') return std::nullopt;  // more digits, or other bytes
    return value;
}

void readContentLog(JsonOnDemand& json, OnDemandValue& value, EventList& log) {
    JsonOnDemand::Object object = json.object(value, kContentPartDepth);
    EventList::Builder read;
    json.forEachMember(object, [&](JsonOnDemand::Field& field, OnDemandValue& member) {
        std::optional<int64_t> index;
        if (json.kind(member) == OnDemandKind::Object) {
            index = logMemberPlainIndex(field);
            if (!index) index = logMemberIndex(json, json.key(field));
        }
        if (!index) {
            json.validate(member, kContentEventDepth);
            reportException(std::make_exception_ptr(EventListMemberError(json.keyUtf8(json.key(field)))),
                            QStringLiteral("EventListSerializer.fromJson"));
            return true;
        }
        JsonOnDemand::Object event = json.object(member, kContentEventDepth);
        // Read straight into the log's entry; the log is ordered once at the end.
        read.emplace(*index, ContentEventRead{json, event});
        return true;
    });
    log = read.finish();
}

// The events of a queue up to its first element that is not an object (whose
// type goes to badElement); the rest is only checked.
void readContentQueue(JsonOnDemand& json, OnDemandValue& value, std::vector<TessarynEvent>& queue, std::string& badElement) {
    JsonOnDemand::Array array = json.array(value, kContentPartDepth);
    queue.clear();
    badElement.clear();
    json.forEachElement(array, [&](OnDemandValue& element) {
        if (badElement.empty() && json.kind(element) == OnDemandKind::Object) {
            JsonOnDemand::Object event = json.object(element, kContentEventDepth);
            queue.push_back(TessarynEventReader::readSafe(json, event, kContentEventDepth));
        } else {
            if (badElement.empty()) badElement = std::string(json.typeName(element));
            json.validate(element, kContentEventDepth);
        }
        return true;
    });
}

// The log and the queue of either content, and the other root members given to `other`.
struct ContentLogAndQueue {
    ContentPart logPart;
    EventList log;
    ContentPart queuePart;
    std::vector<TessarynEvent> queue;
    std::string badQueueElement;

    template <class Other>
    void walk(JsonOnDemand& json, Other&& other) {
        JsonOnDemand::Object root = json.rootObject();
        std::string decoded;
        json.forEachField(root, [&](const JsonOnDemand::Key& key, OnDemandValue& value) {
            if (key.escaped) decoded = json.keyUtf8(key);
            const std::string_view name = key.escaped ? std::string_view(decoded) : key.raw;
            if (name == "eventList") {
                // A name given twice takes its last value, as in a parsed object.
                logPart = {true, {}};
                if (json.kind(value) == OnDemandKind::Object) {
                    readContentLog(json, value, log);
                } else {
                    logPart.wrongType = std::string(json.typeName(value));
                    log.clear();
                    json.validate(value, kContentPartDepth);
                }
            } else if (name == "eventQueue") {
                queuePart = {true, {}};
                if (json.kind(value) == OnDemandKind::Array) {
                    readContentQueue(json, value, queue, badQueueElement);
                } else {
                    queuePart.wrongType = std::string(json.typeName(value));
                    queue.clear();
                    badQueueElement.clear();
                    json.validate(value, kContentPartDepth);
                }
            } else if (!other(name, value)) {
                json.validate(value, kContentPartDepth);
            }
            return true;
        });
        json.finish();
    }

    void checkTypes() const {
        if (!logPart.wrongType.empty()) throw JsonTypeError("eventList", "object", logPart.wrongType);
        if (!queuePart.wrongType.empty()) throw JsonTypeError("eventQueue", "array", queuePart.wrongType);
    }
    void checkQueueElements() const {
        if (!badQueueElement.empty()) throw JsonTypeError("eventQueue", "object", badQueueElement);
    }
};

}  // namespace

RawPersoVaultContent PersoContentReader::readVault(JsonOnDemand& json) {
    ContentLogAndQueue parts;
    std::optional<Json> metadata;
    parts.walk(json, [&](std::string_view name, OnDemandValue& value) {
        if (name != "metadata") return false;
        metadata = json.build(value, kContentPartDepth);
        return true;
    });
    parts.checkTypes();
    if (metadata) jsonread::object(*metadata, "metadata");
    PersoVaultMetadata readMetadata = metadata ? PersoVaultMetadata::fromJson(*metadata) : PersoVaultMetadata::virgin();
    parts.checkQueueElements();
    return {std::move(parts.log), std::move(parts.queue), std::move(readMetadata)};
}

RawPersoSharedVaultContent PersoContentReader::readSharedVault(JsonOnDemand& json) {
    ContentLogAndQueue parts;
    std::optional<Json> counter;
    parts.walk(json, [&](std::string_view name, OnDemandValue& value) {
        if (name != "lastElementIndex") return false;
        counter = json.build(value, kContentPartDepth);
        return true;
    });
    parts.checkTypes();
    int64_t lastElementIndex = -1;
    if (counter) {
        Json holder = Json::object();
        holder["lastElementIndex"] = std::move(*counter);
        lastElementIndex = jsonread::requiredStrictInt(holder, "lastElementIndex");
    }
    parts.checkQueueElements();
    return {std::move(parts.log), std::move(parts.queue), lastElementIndex};
}
