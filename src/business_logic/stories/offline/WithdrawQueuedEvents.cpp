/*
 * Removes events from a queue by repeatedly finding the next event's first match and erasing the
 * matching run that follows it.
 */
#include "business_logic/stories/offline/WithdrawQueuedEvents.h"

#include <algorithm>

std::size_t withdrawQueuedEvents(std::vector<TessarynEvent>& queue, const std::vector<TessarynEvent>& events) {
    std::size_t next = 0;
    std::size_t withdrawn = 0;
    while (next < events.size()) {
        const auto start = std::find(queue.begin(), queue.end(), events[next]);
        if (start == queue.end()) {
            ++next;
            continue;
        }
        // The run of the following events that stand right after it.
        std::size_t length = 1;
        auto at = start + 1;
        // With queue A B C D and events B C X, the run B C is cut at once, X is not found, and 2
        // is returned.
        while (next + length < events.size() && at != queue.end() && *at == events[next + length]) {
            ++length;
            ++at;
        }
        queue.erase(start, at);
        next += length;
        withdrawn += length;
    }
    return withdrawn;
}
