#pragma once

// An event map that this version cannot read, kept exactly as it came so that
// it is written back unchanged (TessarynEvent::toJsonSafe). Its own JSON form,
// {"content": map, "T": "unknownEvent"}, is read back as an UnknownEvent.
// Its log text form shows only the map's keys: the values may be secrets.

#include "business_logic/external_models/tessaryn_event/EventFields.h"

struct UnknownEvent {
    static constexpr std::string_view tag = "unknownEvent";
    OpaqueJson content;
    static constexpr auto fields() { return std::tuple{field("content", &UnknownEvent::content)}; }
    bool operator==(const UnknownEvent&) const = default;
};
