#pragma once

// The JSON form of an event log keyed by its server index: one member per
// event in ascending index order, named by the index's decimal text, whose
// value is the event as toJsonSafe writes it. Shared by the personal vault and
// personal shared vault contents.

#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/services/helpers/EventList.h"

#include <string>

// A log member that is dropped: its value is not an object or its name is not
// a decimal integer. Message: "Event parsing failed for " and the member's name.
class EventListMemberError : public JsonFormatError {
public:
    static constexpr int kMaxShownLength = 100;
    explicit EventListMemberError(const std::string& memberName);
};

class EventListSerializer {
public:
    static Json toJson(const EventList& eventList);
    // The compact text of toJson(eventList), appended to `out` without building
    // the whole object (a log can hold hundreds of thousands of events).
    static void appendCompactText(const EventList& eventList, std::string& out);

    // Reads the members in their order in the text. An event that does not
    // parse stays in the log as an UnknownEvent (reported by the event reader);
    // a member whose value is not an object or whose name is not a decimal
    // integer is dropped and reported under "EventListSerializer.fromJson".
    // A later member with the same index replaces an earlier one ("7" after
    // "07"). Never raises for a bad member; raises JsonTypeError when the
    // value given is not an object.
    static EventList fromJson(const Json& object);
    // One member of a log in the reading order of fromJson: read into the
    // builder, or dropped and reported.
    static void readMember(EventList::Builder& eventList, const std::string& name, const Json& value);
};
