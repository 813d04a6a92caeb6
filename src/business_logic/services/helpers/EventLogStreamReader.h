#pragma once

// Reads the JSON text of a vault content whose root object holds an event log
// under "eventList", without building that log as one JSON tree: each log
// member is built, read into an event and dropped as the parser meets it, so
// reading stays linear and light for logs of hundreds of thousands of events.
// The other members of the root are kept as JSON values.

#include "business_logic/services/helpers/EventListSerializer.h"

#include <optional>
#include <string_view>

struct EventLogStreamResult {
    // The root's members, less "eventList" when it was an object.
    Json rest = Json::object();
    // The log read from "eventList" when it was an object (as EventListSerializer::fromJson).
    std::optional<EventList> eventList;
};

class EventLogStreamReader {
public:
    // Raises JsonFormatError on malformed text (JsonSyntaxError), a number
    // beyond the range of a double or nesting deeper than kMaxJsonDepth,
    // JsonTypeError ("<root>") when the root is not an object; an unpaired
    // surrogate escape reads as U+FFFD (JsonInput.h). Log members are read and
    // reported as EventListSerializer::fromJson does.
    static EventLogStreamResult read(std::string_view text);
};
