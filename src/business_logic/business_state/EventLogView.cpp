/*
 * Appends pointers to the view's events to the caller's vector: stored entries in ascending index,
 * then the queue. A large stored log is cut into index ranges that are read in turn, one entry
 * from each, into separate lists; joining these in range order gives the same sequence as a single
 * walk. The pointers lead into the viewed containers, so they must not outlive them.
 */
#include "business_logic/business_state/EventLogView.h"

#include <algorithm>
#include <array>
#include <cstdint>

void EventLogView::collect(std::vector<const TessarynEvent*>& events) const {
    events.reserve(events.size() + size());
    // Below this size, one walk: the log stays in the cache anyway.
    constexpr std::size_t kSplitFrom = 4096;
    constexpr std::size_t kCursors = 8;
    if (m_stored && m_stored->size() < kSplitFrom) {
        for (const auto& entry : *m_stored) events.push_back(&entry.second);
    } else if (m_stored) {
        // Ranges of equal width over the indexes, each starting at its first
        // stored index (possibly the next range's start, when it is empty).
        const auto first = static_cast<uint64_t>(m_stored->begin()->first);
        // Unsigned subtraction keeps the width right even when the signed difference would
        // overflow.
        const uint64_t span = static_cast<uint64_t>(m_stored->rbegin()->first) - first;
        std::array<EventList::const_iterator, kCursors + 1> bounds;
        bounds[0] = m_stored->begin();
        bounds[kCursors] = m_stored->end();
        // Dividing before multiplying avoids overflowing span * c: with first 1 and span 8195, c =
        // 4 gives 1 + 4096 + 1 = 4098.
        for (std::size_t c = 1; c < kCursors; ++c)
            bounds[c] = m_stored->lower_bound(
                static_cast<int64_t>(first + span / kCursors * c + span % kCursors * c / kCursors));
        std::array<std::vector<const TessarynEvent*>, kCursors> parts;
        for (auto& part : parts) part.reserve(m_stored->size() / kCursors + 16);
        std::array<EventList::const_iterator, kCursors> cursors;
        std::copy_n(bounds.begin(), kCursors, cursors.begin());
        for (bool moved = true; moved;) {
            moved = false;
            for (std::size_t c = 0; c < kCursors; ++c) {
                // An empty or finished range is skipped while the others go on.
                if (cursors[c] == bounds[c + 1]) continue;
                parts[c].push_back(&cursors[c]->second);
                ++cursors[c];
                moved = true;
            }
        }
        for (const auto& part : parts) events.insert(events.end(), part.begin(), part.end());
    }
    for (const TessarynEvent& event : m_queue) events.push_back(&event);
}
