#pragma once

// Reads events straight from an On-Demand JSON walk (JsonOnDemand.h), field by
// field into the kind's struct, without building a JSON tree per event. The
// result, and the report of an event that cannot be read, are those of
// TessarynEvent::fromJsonSafe on the same object: whenever the quick reading
// meets anything unusual (a missing or null field, a value of another type, a
// bad date, a name with escapes, a tag given twice, a kind this version does
// not know), the object is walked again into a JSON tree and given to
// fromJsonSafe. The same holds for objects of a document parsed whole (JsonDom.h).

#include "business_logic/external_models/tessaryn_event/TessarynEvent.h"
#include "business_logic/services/foundation/JsonDom.h"
#include "business_logic/services/foundation/JsonOnDemand.h"

class TessarynEventReader {
public:
    // The object at depth (the root is at depth 1), read as fromJsonSafe reads it.
    static TessarynEvent readSafe(JsonOnDemand& json, JsonOnDemand::Object& object, int depth);
    // An object of a parsed document, read as fromJsonSafe reads it.
    static TessarynEvent readSafe(JsonDom& json, JsonDom::Element object);
    // The same when the object is an event of a known kind in the usual form
    // (read true); otherwise read is false and the event is to be read by
    // readSafe. Reports nothing, so that any thread may call it (each with
    // its own JsonDom of the document).
    static TessarynEvent readQuick(JsonDom& json, JsonDom::Element object, bool& read);
};
