#include "business_logic/external_models/raw_perso_vault_content/PersoContentReader.h"

#include "business_logic/external_models/tessaryn_event/TessarynEventReader.h"
#include "business_logic/services/foundation/DecimalInt.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/ParallelRanges.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using OnDemandValue = JsonOnDemand::Value;
using OnDemandKind = JsonOnDemand::Kind;

// Depths of the parts: the root object is at depth 1.
constexpr int kContentPartDepth = 2;
constexpr int kContentEventDepth = 3;

// A log member's name as a decimal index (parseDecimalInt64's rules), read
// from its UTF-8 bytes.
std::optional<int64_t> logMemberIndexOf(std::string_view name) {
    // Plain digits (as this system writes indexes), too few to leave int64's range.
    constexpr std::size_t kMaxPlainDigits = 18;
    if (!name.empty() && name.size() <= kMaxPlainDigits) {
        int64_t plain = 0;
        std::size_t digits = 0;
        for (; digits < name.size(); ++digits) {
            const unsigned digit = static_cast<unsigned>(static_cast<unsigned char>(name[digits])) - '0';
            if (digit > 9) break;
            plain = plain * 10 + static_cast<int64_t>(digit);
        }
        if (digits == name.size()) return plain;
    }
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

// A log member's name as a decimal index, read from its bytes when it has no escape.
std::optional<int64_t> logMemberIndex(JsonOnDemand& json, const JsonOnDemand::Key& key) {
    if (key.escaped) return parseDecimalInt64(json.keyText(key));
    return logMemberIndexOf(key.raw);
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

// The members of a log that a later member of the same name replaces: a
// parsed object keeps a name's last value only, so the others are neither
// read nor reported. Empty when no name is given twice.
std::vector<bool> logMembersReplaced(const std::vector<std::string_view>& names) {
    std::unordered_map<std::string_view, std::size_t> last;
    last.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) last[names[i]] = i;
    if (last.size() == names.size()) return {};
    std::vector<bool> replaced(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) replaced[i] = last[names[i]] != i;
    return replaced;
}

// A log index after `previous` (strictly ascending), for the checks below.
bool logIndexFollows(const std::optional<int64_t>& index, std::optional<int64_t>& previous) {
    if (!index || (previous && *index <= *previous)) return false;
    previous = index;
    return true;
}

// logMembersReplaced of a log walked On-Demand. A log of events at strictly
// ascending indexes (as this system writes one) has no name twice: that is
// checked first, without reading the values. The object is then rewound.
std::vector<bool> onDemandLogMembersReplaced(JsonOnDemand& json, JsonOnDemand::Object& object) {
    bool ascending = true;
    std::optional<int64_t> previous;
    json.forEachMember(object, [&](JsonOnDemand::Field& field, OnDemandValue& member) {
        std::optional<int64_t> index;
        if (json.kind(member) == OnDemandKind::Object) {
            index = logMemberPlainIndex(field);
            if (!index) index = logMemberIndex(json, json.key(field));
        }
        return ascending = logIndexFollows(index, previous);
    });
    json.rewind(object);
    if (ascending) return {};
    std::vector<std::string> names;
    json.forEachMember(object, [&](JsonOnDemand::Field& field, OnDemandValue&) {
        names.push_back(json.keyUtf8(json.key(field)));
        return true;
    });
    json.rewind(object);
    return logMembersReplaced(std::vector<std::string_view>(names.begin(), names.end()));
}

void readContentLog(JsonOnDemand& json, OnDemandValue& value, EventList& log) {
    JsonOnDemand::Object object = json.object(value, kContentPartDepth);
    const std::vector<bool> replaced = onDemandLogMembersReplaced(json, object);
    std::size_t position = 0;
    EventList::Builder read;
    json.forEachMember(object, [&](JsonOnDemand::Field& field, OnDemandValue& member) {
        if (!replaced.empty() && replaced[position++]) {
            json.validate(member, kContentEventDepth);
            return true;
        }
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
        const auto nameOf = [&](const JsonOnDemand::Key& key) {
            if (key.escaped) decoded = json.keyUtf8(key);
            return key.escaped ? std::string_view(decoded) : key.raw;
        };
        // A name given twice takes its last value, as in a parsed object: only
        // the last log and the last queue are read (and reported on).
        std::size_t lastLog = 0;
        std::size_t lastQueue = 0;
        std::size_t position = 0;
        json.forEachField(root, [&](const JsonOnDemand::Key& key, OnDemandValue&) {
            const std::string_view name = nameOf(key);
            ++position;
            if (name == "eventList") lastLog = position;
            if (name == "eventQueue") lastQueue = position;
            return true;
        });
        json.rewind(root);
        position = 0;
        json.forEachField(root, [&](const JsonOnDemand::Key& key, OnDemandValue& value) {
            const std::string_view name = nameOf(key);
            ++position;
            if ((name == "eventList" && position != lastLog) || (name == "eventQueue" && position != lastQueue)) {
                json.validate(value, kContentPartDepth);
            } else if (name == "eventList") {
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


// ---- a document parsed whole ------------------------------------------------------
// The content read from a parsed document (JsonDom.h) when its root holds each
// part at most once, of its type, with a readable metadata or counter: then no
// error can arise and the reading only builds. Any other text is left to the
// On-Demand walk above (nullopt), which gives its exact error or result; the
// choice is made before any report.

using DomElement = JsonDom::Element;

// The root's parts, each met at most once.
struct DomContentParts {
    std::optional<DomElement> log;
    std::optional<DomElement> queue;
    std::optional<DomElement> other;   // "metadata" or "lastElementIndex"
    std::optional<DomElement> second;  // "pendingUnsharings", or the shared vault's "pendingRecipientRemovals"
    std::optional<DomElement> third;   // "pendingSharings"
};

std::optional<DomContentParts> domContentParts(JsonDom& json, std::string_view otherName,
                                               std::string_view secondName = {}, std::string_view thirdName = {}) {
    JsonDom::Object root;
    if (json.root().get_object().get(root) != simdjson::SUCCESS) return std::nullopt;
    DomContentParts parts;
    for (const simdjson::dom::key_value_pair member : root) {
        std::optional<DomElement>* part = nullptr;
        if (member.key == "eventList") {
            if (!member.value.is_object()) return std::nullopt;
            part = &parts.log;
        } else if (member.key == "eventQueue") {
            JsonDom::Array queue;
            if (member.value.get_array().get(queue) != simdjson::SUCCESS) return std::nullopt;
            for (const DomElement element : queue) {
                if (!element.is_object()) return std::nullopt;
            }
            part = &parts.queue;
        } else if (member.key == otherName) {
            part = &parts.other;
        } else if (!secondName.empty() && member.key == secondName) {
            part = &parts.second;
        } else if (!thirdName.empty() && member.key == thirdName) {
            part = &parts.third;
        } else {
            continue;
        }
        if (part->has_value()) return std::nullopt;  // given twice
        *part = member.value;
    }
    return parts;
}

// The event of a log member's object, read when converted (see ContentEventRead).
struct ContentDomEventRead {
    JsonDom& json;
    DomElement object;
    operator TessarynEvent() const { return TessarynEventReader::readSafe(json, object); }  // NOLINT
};

// logMembersReplaced of a log of a parsed document (checked first as
// onDemandLogMembersReplaced checks it).
std::vector<bool> domLogMembersReplaced(DomElement value) {
    std::optional<int64_t> previous;
    bool ascending = true;
    for (const simdjson::dom::key_value_pair member : JsonDom::objectOf(value)) {
        std::optional<int64_t> index;
        if (member.value.is_object()) index = logMemberIndexOf(member.key);
        if (!logIndexFollows(index, previous)) {
            ascending = false;
            break;
        }
    }
    if (ascending) return {};
    std::vector<std::string_view> names;
    for (const simdjson::dom::key_value_pair member : JsonDom::objectOf(value)) names.push_back(member.key);
    return logMembersReplaced(names);
}

// A log of at least this many members has its events read by several threads.
constexpr std::size_t kDomContentParallelMembers = 2048;
constexpr unsigned kDomContentMaxThreads = 4;
// Each thread's range of members, a multiple of this (whole blocks of the log).
constexpr std::size_t kDomContentRangeUnit = 1024;

// The log's events read by several threads, each taking its own range of
// members with its own reader of the document, when every member is an event
// of a known kind in the usual form (then nothing is reported, and the ranges
// put together are the log the one-thread read gives). False, with the log
// untouched, when any member is not: the one-thread read then gives the same
// events and reports in the text's order.
bool readDomContentLogInParallel(JsonDom& json, DomElement value, const std::vector<bool>& replaced, EventList& log) {
    const unsigned threads = ParallelRanges::rangeCount(kDomContentMaxThreads);
    const JsonDom::Object object = JsonDom::objectOf(value);
    if (object.size() < kDomContentParallelMembers || threads < 2) return false;
    std::vector<DomElement> members;
    std::vector<int64_t> indexes;
    members.reserve(object.size());
    indexes.reserve(object.size());
    std::size_t position = 0;
    for (const simdjson::dom::key_value_pair member : object) {
        if (!replaced.empty() && replaced[position++]) continue;
        std::optional<int64_t> index;
        if (member.value.is_object()) index = logMemberIndexOf(member.key);
        if (!index) return false;  // reported by the one-thread read, in its place
        members.push_back(member.value);
        indexes.push_back(*index);
    }

    std::vector<EventList::Builder> ranges(threads);
    std::atomic<bool> unusual{false};
    ParallelRanges::run(members.size(), threads, kDomContentRangeUnit,
                        [&](unsigned range, std::size_t begin, std::size_t end) {
                            // The first range reads with the document's own reader, the others with theirs.
                            std::optional<JsonDom> own;
                            if (range != 0) own.emplace(json, JsonDom::ReaderOf{});
                            JsonDom& reader = own ? *own : json;
                            EventList::Builder& built = ranges[range];
                            built.reserve(end - begin);
                            for (std::size_t i = begin; i < end && !unusual.load(std::memory_order_relaxed); ++i) {
                                bool read = false;
                                TessarynEvent event = TessarynEventReader::readQuick(reader, members[i], read);
                                if (!read) {
                                    unusual.store(true, std::memory_order_relaxed);
                                    return;
                                }
                                built.add(indexes[i], std::move(event));
                            }
                        });
    if (unusual.load()) return false;

    EventList::Builder read = std::move(ranges[0]);
    for (unsigned range = 1; range < threads; ++range) read.append(std::move(ranges[range]));
    log = read.finish();
    return true;
}

void readDomContentLog(JsonDom& json, DomElement value, EventList& log) {
    const std::vector<bool> replaced = domLogMembersReplaced(value);
    if (readDomContentLogInParallel(json, value, replaced, log)) return;
    std::size_t position = 0;
    EventList::Builder read;
    for (const simdjson::dom::key_value_pair member : JsonDom::objectOf(value)) {
        if (!replaced.empty() && replaced[position++]) continue;
        std::optional<int64_t> index;
        if (member.value.is_object()) index = logMemberIndexOf(member.key);
        if (!index) {
            reportException(std::make_exception_ptr(EventListMemberError(std::string(member.key))),
                            QStringLiteral("EventListSerializer.fromJson"));
            continue;
        }
        // As readContentLog: read straight into the log's entry; the log is ordered once at the end.
        read.emplace(*index, ContentDomEventRead{json, member.value});
    }
    log = read.finish();
}

// The log and the queue, read in the text's order (so are the reports).
void readDomContentLogAndQueue(JsonDom& json, const DomContentParts& parts, EventList& log, std::vector<TessarynEvent>& queue) {
    const auto readQueue = [&] {
        if (!parts.queue) return;
        for (const DomElement element : JsonDom::arrayOf(*parts.queue)) queue.push_back(TessarynEventReader::readSafe(json, element));
    };
    for (const simdjson::dom::key_value_pair member : JsonDom::objectOf(json.root())) {
        if (member.key == "eventList") {
            readDomContentLog(json, member.value, log);
        } else if (member.key == "eventQueue") {
            readQueue();
        }
    }
}

std::optional<RawPersoVaultContent> readDomVault(std::string_view text, bool padded) {
    JsonDom json(text, padded);
    if (!json.parsed()) return std::nullopt;
    const std::optional<DomContentParts> parts =
        domContentParts(json, "metadata", "pendingUnsharings", "pendingSharings");
    if (!parts) return std::nullopt;
    PersoVaultMetadata metadata = PersoVaultMetadata::virgin();
    std::vector<PendingUnsharing> unsharings;
    std::vector<PendingSharing> sharings;
    if (parts->other && !parts->other->is_object()) return std::nullopt;
    try {
        if (parts->other) metadata = PersoVaultMetadata::fromJson(JsonDom::build(*parts->other));
        if (parts->second) unsharings = readPendingUnsharings(JsonDom::build(*parts->second));
        if (parts->third) sharings = readPendingSharings(JsonDom::build(*parts->third));
    } catch (const JsonError&) {
        return std::nullopt;
    }
    EventList log;
    std::vector<TessarynEvent> queue;
    readDomContentLogAndQueue(json, *parts, log, queue);
    return RawPersoVaultContent{std::move(log), std::move(queue), std::move(metadata), std::move(unsharings),
                                std::move(sharings)};
}

std::optional<RawPersoSharedVaultContent> readDomSharedVault(std::string_view text, bool padded) {
    JsonDom json(text, padded);
    if (!json.parsed()) return std::nullopt;
    const std::optional<DomContentParts> parts = domContentParts(json, "lastElementIndex", "pendingRecipientRemovals");
    if (!parts) return std::nullopt;
    int64_t lastElementIndex = -1;
    std::vector<PendingRecipientRemoval> removals;
    try {
        if (parts->other) {
            Json holder = Json::object();
            holder["lastElementIndex"] = JsonDom::build(*parts->other);
            lastElementIndex = jsonread::requiredStrictInt(holder, "lastElementIndex");
        }
        if (parts->second) removals = readPendingRecipientRemovals(JsonDom::build(*parts->second));
    } catch (const JsonError&) {
        return std::nullopt;
    }
    EventList log;
    std::vector<TessarynEvent> queue;
    readDomContentLogAndQueue(json, *parts, log, queue);
    return RawPersoSharedVaultContent{std::move(log), std::move(queue), lastElementIndex, std::move(removals)};
}

}  // namespace

RawPersoVaultContent PersoContentReader::readVault(JsonOnDemand& json) {
    if (std::optional<RawPersoVaultContent> read = readDomVault(json.input(), json.inputPadded())) return std::move(*read);
    ContentLogAndQueue parts;
    std::optional<Json> metadata;
    std::optional<Json> unsharings;
    std::optional<Json> sharings;
    parts.walk(json, [&](std::string_view name, OnDemandValue& value) {
        if (name == "metadata") {
            metadata = json.build(value, kContentPartDepth);
            return true;
        }
        if (name == "pendingUnsharings") {
            unsharings = json.build(value, kContentPartDepth);
            return true;
        }
        if (name == "pendingSharings") {
            sharings = json.build(value, kContentPartDepth);
            return true;
        }
        return false;
    });
    parts.checkTypes();
    if (metadata) jsonread::object(*metadata, "metadata");
    PersoVaultMetadata readMetadata = metadata ? PersoVaultMetadata::fromJson(*metadata) : PersoVaultMetadata::virgin();
    std::vector<PendingUnsharing> readUnsharings;
    if (unsharings) readUnsharings = readPendingUnsharings(*unsharings);
    std::vector<PendingSharing> readSharings;
    if (sharings) readSharings = readPendingSharings(*sharings);
    parts.checkQueueElements();
    return {std::move(parts.log), std::move(parts.queue), std::move(readMetadata), std::move(readUnsharings),
            std::move(readSharings)};
}

RawPersoSharedVaultContent PersoContentReader::readSharedVault(JsonOnDemand& json) {
    if (std::optional<RawPersoSharedVaultContent> read = readDomSharedVault(json.input(), json.inputPadded())) return std::move(*read);
    ContentLogAndQueue parts;
    std::optional<Json> counter;
    std::optional<Json> pending;
    parts.walk(json, [&](std::string_view name, OnDemandValue& value) {
        if (name == "lastElementIndex") {
            counter = json.build(value, kContentPartDepth);
            return true;
        }
        if (name == "pendingRecipientRemovals") {
            pending = json.build(value, kContentPartDepth);
            return true;
        }
        return false;
    });
    parts.checkTypes();
    int64_t lastElementIndex = -1;
    if (counter) {
        Json holder = Json::object();
        holder["lastElementIndex"] = std::move(*counter);
        lastElementIndex = jsonread::requiredStrictInt(holder, "lastElementIndex");
    }
    std::vector<PendingRecipientRemoval> removals;
    if (pending) removals = readPendingRecipientRemovals(*pending);
    parts.checkQueueElements();
    return {std::move(parts.log), std::move(parts.queue), lastElementIndex, std::move(removals)};
}
