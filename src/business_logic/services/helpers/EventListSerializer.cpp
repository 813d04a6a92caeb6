/*
 * Turns an event log into JSON, as a tree or directly as text, and reads it back. Writing walks
 * the log in its own order. Reading passes each member through readMember into a Builder, which
 * settles order and duplicates only when finish is called. A member that cannot be used is
 * reported and skipped while the rest are still read.
 */
#include "business_logic/services/helpers/EventListSerializer.h"

#include "business_logic/external_models/tessaryn_event/TessarynEventWriter.h"
#include "business_logic/services/foundation/DecimalInt.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/JsonInput.h"

namespace {

std::string shownName(const std::string& name) {
    // The size is in bytes, and a UTF-8 text never has fewer bytes than UTF-16 units, so a name
    // that passes here needs no decoding to be known short enough.
    if (name.size() <= static_cast<std::size_t>(EventListMemberError::kMaxShownLength)) return name;
    // Cut on a code point boundary, as a text of UTF-16 units.
    const QString cut = jsoninput::decodeUtf8(name).left(EventListMemberError::kMaxShownLength);
    return cut.toStdString() + "…";
}

}  // namespace

EventListMemberError::EventListMemberError(const std::string& memberName)
    : JsonFormatError(memberName, "Event parsing failed for " + shownName(memberName), ExactMessage{}) {}

Json EventListSerializer::toJson(const EventList& eventList) {
    Json object = Json::object();
    for (const auto& [index, event] : eventList) object[std::to_string(index)] = event.toJsonSafe();
    return object;
}

void EventListSerializer::appendCompactText(const EventList& eventList, std::string& out) {
    out += '{';
    bool first = true;
    for (const auto& [index, event] : eventList) {
        // The comma goes before every entry but the first, so an empty log gives "{}" and no comma
        // trails.
        if (!first) out += ',';
        first = false;
        out += '"';
        out += std::to_string(index);  // digits and "-": nothing to escape
        out += "\":";
        TessarynEventWriter::appendCompactSafe(event, out);
    }
    out += '}';
}

EventList EventListSerializer::fromJson(const Json& object) {
    jsonread::object(object, "eventList");
    EventList::Builder eventList;
    eventList.reserve(object.size());
    for (auto it = object.begin(); it != object.end(); ++it) readMember(eventList, it.key(), it.value());
    return eventList.finish();
}

void EventListSerializer::readMember(EventList::Builder& eventList, const std::string& name, const Json& value) {
    // A value that is not an object leaves the index empty without its name being parsed, so both
    // kinds of bad member take the one reporting path below.
    const std::optional<int64_t> index =
        value.is_object() ? parseDecimalInt64(jsoninput::decodeUtf8(name))
                          : std::nullopt;
    if (!index) {
        // The exception is wrapped without being thrown, so the caller's loop goes on to the next
        // member.
        reportException(std::make_exception_ptr(EventListMemberError(name)),
                        QStringLiteral("EventListSerializer.fromJson"));
        return;
    }
    eventList.add(*index, TessarynEvent::fromJsonSafe(value));
}
