#pragma once

// Taking events back out of a queue they were appended to (a change that
// could not be written on this device).

#include "business_logic/external_models/tessaryn_event/TessarynEvent.h"

#include <cstddef>
#include <vector>

// Takes each event (its first equal one in the queue) out of the queue; how
// many were found. Events queued together stand together: such a run is found
// and cut at once (an import's thousands of events in one pass).
std::size_t withdrawQueuedEvents(std::vector<TessarynEvent>& queue, const std::vector<TessarynEvent>& events);
