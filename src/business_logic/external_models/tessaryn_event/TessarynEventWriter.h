#pragma once

// Writes events as compact JSON text straight into a string, without building
// a JSON tree per event: the same bytes as compactJson(event.toJson()) and
// compactJson(event.toJsonSafe()).

#include "business_logic/external_models/tessaryn_event/TessarynEvent.h"

#include <string>

class TessarynEventWriter {
public:
    // compactJson(event.toJson()), appended.
    static void appendCompact(const TessarynEvent& event, std::string& out);
    // compactJson(event.toJsonSafe()), appended: an UnknownEvent gives back its map.
    static void appendCompactSafe(const TessarynEvent& event, std::string& out);
};
