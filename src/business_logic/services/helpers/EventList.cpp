/*
 * Keeps events in ascending order of index, one per index, in blocks that copies of a list can
 * share. Lookups search by position across the blocks, and changes move entries through positions
 * too, so that each block but the last stays full. A block shared with another list is copied
 * before it is written. Adding past the last index is the cheap path; inserting or erasing in the
 * middle shifts the entries behind it. A Builder gathers entries in arrival order and sorts them
 * at the end if needed.
 */
#include "business_logic/services/helpers/EventList.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <stdexcept>
#include <utility>

// One counter for the whole process, so two lists never draw the same number. Relaxed order is
// enough: the number has to be unique, and it publishes no other data. The first one is 1.
uint64_t EventList::nextRevision() {
    static std::atomic<uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

EventList::Block& EventList::unshare(BlockPtr& held) {
    // Shared with a copy, which may be read on another thread: this list
    // takes a copy of its own, with the room of a whole block so that adding
    // at the end never moves its entries.
    auto own = std::make_shared<Block>();
    own->reserve(kBlockSize);
    own->assign(held->begin(), held->end());
    held = std::move(own);
    return *held;
}

EventList::EventList(std::initializer_list<value_type> entries) {
    reserve(entries.size());
    for (const value_type& entry : entries) emplaceBack(entry);
    // With false, the first entry given for an index wins over later duplicates, as in std::map.
    order(false);
}

// Position of the first entry whose index is not below the one asked for, or m_size when there is
// none. With indexes 2, 5, 9 and a search for 6, the middle 5 moves low to 2, then 9 moves high to
// 2: position 2.
std::size_t EventList::lowerBoundPosition(int64_t index) const {
    std::size_t low = 0;
    std::size_t high = m_size;
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (entry(middle).first < index) low = middle + 1;
        else high = middle;
    }
    return low;
}

EventList::iterator EventList::lower_bound(int64_t index) {
    // Called even for a mere search, because the iterator returned lets the caller change the
    // entry. The non-const find, at and upper_bound come through here as well.
    touch();
    return {this, lowerBoundPosition(index)};
}

EventList::const_iterator EventList::lower_bound(int64_t index) const { return {this, lowerBoundPosition(index)}; }

EventList::iterator EventList::upper_bound(int64_t index) {
    const iterator found = lower_bound(index);
    return found != end() && found->first == index ? found + 1 : found;
}

EventList::const_iterator EventList::upper_bound(int64_t index) const {
    const const_iterator found = lower_bound(index);
    return found != end() && found->first == index ? found + 1 : found;
}

EventList::iterator EventList::find(int64_t index) {
    const iterator found = lower_bound(index);
    return found != end() && found->first == index ? found : end();
}

EventList::const_iterator EventList::find(int64_t index) const {
    const const_iterator found = lower_bound(index);
    return found != end() && found->first == index ? found : end();
}

TessarynEvent& EventList::at(int64_t index) {
    const iterator found = find(index);
    if (found == end()) throw std::out_of_range("EventList::at");
    return found->second;
}

const TessarynEvent& EventList::at(int64_t index) const {
    const const_iterator found = find(index);
    if (found == end()) throw std::out_of_range("EventList::at");
    return found->second;
}

// The position must be the lower bound of an index not yet held, or the order breaks. The last
// entry is first moved into a new slot at the end, then the others shift up from the back so that
// none is overwritten. For position 1 of 4 entries: 3 goes to 4, 2 to 3, 1 to 2, and slot 1 takes
// the new event.
std::size_t EventList::insertAt(std::size_t position, int64_t index, TessarynEvent&& event) {
    if (position == m_size) {
        emplaceBack(index, std::move(event));
        return position;
    }
    emplaceBack(std::move(entry(m_size - 1)));
    for (std::size_t i = m_size - 2; i > position; --i) entry(i) = std::move(entry(i - 1));
    value_type& placed = entry(position);
    placed.first = index;
    placed.second = std::move(event);
    return position;
}

void EventList::popBack() {
    Block& last = ownBlock(m_blocks.size() - 1);
    last.pop_back();
    // No empty block may stay behind, since the last block is the one that the next removal takes
    // from. The list must not be empty on entry.
    if (last.empty()) m_blocks.pop_back();
    --m_size;
}

std::pair<EventList::iterator, bool> EventList::emplace(int64_t index, TessarynEvent event) {
    touch();
    if (m_size == 0 || entry(m_size - 1).first < index) {
        emplaceBack(index, std::move(event));
        return {iterator(this, m_size - 1), true};
    }
    const std::size_t position = lowerBoundPosition(index);
    // Reading this position is valid: the last index is at least the one searched for, so the
    // lower bound lies inside the list. An existing entry is kept and the given event dropped.
    if (entry(position).first == index) return {iterator(this, position), false};
    return {iterator(this, insertAt(position, index, std::move(event))), true};
}

std::pair<EventList::iterator, bool> EventList::insert(value_type entry) {
    return emplace(entry.first, std::move(entry.second));
}

// The hint is ignored; the position is found again from the index.
EventList::iterator EventList::emplace_hint(const_iterator, int64_t index, TessarynEvent event) {
    return emplace(index, std::move(event)).first;
}

EventList::iterator EventList::insert_or_assign(const_iterator, int64_t index, TessarynEvent event) {
    return insert_or_assign(index, std::move(event)).first;
}

std::pair<EventList::iterator, bool> EventList::insert_or_assign(int64_t index, TessarynEvent event) {
    touch();
    if (m_size == 0 || entry(m_size - 1).first < index) {
        emplaceBack(index, std::move(event));
        return {iterator(this, m_size - 1), true};
    }
    const std::size_t position = lowerBoundPosition(index);
    value_type& found = entry(position);
    if (found.first == index) {
        found.second = std::move(event);
        return {iterator(this, position), false};
    }
    return {iterator(this, insertAt(position, index, std::move(event))), true};
}

// Both lists must be ascending. When later starts beyond the last index held, its entries are just
// appended; otherwise the two are merged in one pass, and later wins on equal indexes. Held 1, 3,
// 5 with later 3, 4 gives 1, 3 (from later), 4, 5. later ends empty.
void EventList::insertOrAssignAll(EventList&& later) {
    touch();
    if (later.empty()) return;
    if (m_size != 0 && entry(m_size - 1).first >= later.entry(0).first) {
        EventList merged;
        merged.reserve(m_size + later.m_size);
        std::size_t held = 0;
        std::size_t given = 0;
        while (held < m_size || given < later.m_size) {
            if (given == later.m_size || (held < m_size && entry(held).first < later.entry(given).first)) {
                merged.emplaceBack(std::move(entry(held++)));
            } else {
                if (held < m_size && entry(held).first == later.entry(given).first) ++held;  // replaced
                merged.emplaceBack(std::move(later.entry(given++)));
            }
        }
        *this = std::move(merged);
    } else {
        for (std::size_t i = 0; i < later.m_size; ++i) emplaceBack(std::move(later.entry(i)));
    }
    later.clear();
}

// Closes the gap by moving the tail down, then drops as many entries from the end. Erasing
// positions 1 and 2 of 5 moves 3 to 1 and 4 to 2, then pops twice. first must not lie after last:
// the unsigned count would wrap.
EventList::iterator EventList::erase(const_iterator first, const_iterator last) {
    touch();
    const std::size_t from = first.position();
    const std::size_t count = last.position() - from;
    if (count == 0) return {this, from};
    for (std::size_t i = from; i + count < m_size; ++i) entry(i) = std::move(entry(i + count));
    for (std::size_t i = 0; i < count; ++i) popBack();
    return {this, from};
}

EventList::iterator EventList::erase(const_iterator position) { return erase(position, position + 1); }

EventList::size_type EventList::erase(int64_t index) {
    const iterator found = find(index);
    if (found == end()) return 0;
    erase(found);
    return 1;
}

bool EventList::operator==(const EventList& other) const {
    if (m_size != other.m_size) return false;
    for (std::size_t block = 0; block < m_blocks.size(); ++block) {
        // Comparing block by block works because lists of equal size split at the same positions.
        // The pointer test comes first, so blocks shared by both lists cost no comparison of
        // events.
        if (m_blocks[block] != other.m_blocks[block] && *m_blocks[block] != *other.m_blocks[block]) return false;
    }
    return true;
}

// keepLast chooses which duplicate survives. For 5:a, 3:b, 5:c the sorted pairs are (3,1), (5,0),
// (5,2): false keeps a from position 0, true keeps c from position 2.
void EventList::order(bool keepLast) {
    // The positions sorted by index, then by position: each index's run ends
    // with its last entry.
    std::vector<std::pair<int64_t, std::size_t>> positions;
    positions.reserve(m_size);
    for (std::size_t i = 0; i < m_size; ++i) positions.emplace_back(entry(i).first, i);
    std::sort(positions.begin(), positions.end());
    EventList ordered;
    ordered.reserve(m_size);
    for (std::size_t run = 0; run < positions.size();) {
        std::size_t next = run + 1;
        while (next < positions.size() && positions[next].first == positions[run].first) ++next;
        ordered.emplaceBack(std::move(entry(positions[keepLast ? next - 1 : run].second)));
        run = next;
    }
    *this = std::move(ordered);
}

void EventList::Builder::append(Builder&& later) {
    EventList& tail = later.m_list;
    if (tail.m_size == 0) return;
    // An equal index at the seam also counts as not ascending, so that finish() removes the
    // duplicate.
    if (!later.m_ascending ||
        (m_list.m_size != 0 && std::as_const(m_list).entry(m_list.m_size - 1).first >= std::as_const(tail).entry(0).first))
        m_ascending = false;
    // Whole blocks can be taken over only when this list ends on a block boundary. Elsewhere a
    // partly filled block would end up in the middle and break the position arithmetic, so the
    // entries are moved one by one.
    if (m_list.m_size % kBlockSize == 0) {
        m_list.m_blocks.insert(m_list.m_blocks.end(), std::make_move_iterator(tail.m_blocks.begin()),
                               std::make_move_iterator(tail.m_blocks.end()));
        m_list.m_size += tail.m_size;
        m_list.touch();
    } else {
        for (std::size_t i = 0; i < tail.m_size; ++i) m_list.emplaceBack(std::move(tail.entry(i)));
    }
    tail.clear();
    later.m_ascending = true;
}

EventList EventList::Builder::finish() {
    // Sorting is skipped when the entries arrived in strict order. Otherwise the entry appended
    // last wins for each index. The builder is then reset and can be used again.
    if (!m_ascending) m_list.order(true);
    EventList list = std::move(m_list);
    m_list.clear();
    m_ascending = true;
    return list;
}
