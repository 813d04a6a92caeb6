#pragma once

// A vault's log: index on the personal server -> event, each index once, in
// ascending index order.
//
// The entries sit in order of index in blocks of a fixed number of entries,
// so that walking the log reads memory in order, adding at the end never
// moves the entries already held, and neither growing nor freeing a large log
// maps or unmaps memory at every read. It answers like an ordered map of
// index to event (find, lower_bound, emplace, insert_or_assign, erase;
// iteration gives .first the index and .second the event). An event whose
// index is above every other one is added at the end in constant time; one
// that goes in between moves the entries after it, and any change may move
// entries (iterators do not outlive a change). Logs read in bulk, whose
// indexes may come in any order, are made by a Builder, which orders them once.
//
// Each list carries a revision: a number unique in the run, renewed by every
// change and by every access that could lead to one (any non-const member),
// so that a reader that noted it can tell that the list it sees again is the
// very list it read, unchanged.
//
// A copy shares the blocks of the list it was made from, and either list
// copies a shared block the first time it changes it (or gives out a
// reference that could change it), so a copy costs one pointer per block
// whatever the events hold. A copy handed to another thread is therefore an
// immutable snapshot: that thread reads blocks the UI thread no longer
// changes in place. References obtained from a non-const list do not
// outlive a copy of it, as iterators do not outlive a change.

#include "business_logic/external_models/tessaryn_event/TessarynEvent.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

class EventList {
public:
    using key_type = int64_t;
    using mapped_type = TessarynEvent;
    using value_type = std::pair<int64_t, TessarynEvent>;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;

    template <bool Const>
    class Iterator;
    using iterator = Iterator<false>;
    using const_iterator = Iterator<true>;
    using reverse_iterator = std::reverse_iterator<iterator>;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;

    class Builder;

    EventList() = default;
    EventList(const EventList& other) : m_blocks(other.m_blocks), m_size(other.m_size) {}
    EventList& operator=(const EventList& other) {
        m_blocks = other.m_blocks;
        m_size = other.m_size;
        touch();
        return *this;
    }
    EventList(EventList&& other) noexcept
        : m_blocks(std::exchange(other.m_blocks, {})), m_size(std::exchange(other.m_size, 0)) {
        other.touch();
    }
    EventList& operator=(EventList&& other) noexcept {
        m_blocks = std::exchange(other.m_blocks, {});
        m_size = std::exchange(other.m_size, 0);
        touch();
        other.touch();
        return *this;
    }
    // As an ordered map given the same list: of entries sharing an index, the first is kept.
    EventList(std::initializer_list<value_type> entries);

    iterator begin();
    iterator end();
    const_iterator begin() const;
    const_iterator end() const;
    const_iterator cbegin() const;
    const_iterator cend() const;
    reverse_iterator rbegin();
    reverse_iterator rend();
    const_reverse_iterator rbegin() const;
    const_reverse_iterator rend() const;

    size_type size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    void clear() {
        m_blocks.clear();
        m_size = 0;
        touch();
    }
    // The list's present revision (see above).
    uint64_t revision() const { return m_revision; }
    void reserve(size_type count) { m_blocks.reserve((count + kBlockSize - 1) / kBlockSize); }

    // The first entry whose index is not below / is above `index`.
    iterator lower_bound(int64_t index);
    const_iterator lower_bound(int64_t index) const;
    iterator upper_bound(int64_t index);
    const_iterator upper_bound(int64_t index) const;
    iterator find(int64_t index);
    const_iterator find(int64_t index) const;
    bool contains(int64_t index) const;
    size_type count(int64_t index) const { return contains(index) ? 1 : 0; }
    // The event at the index; raises std::out_of_range when there is none.
    TessarynEvent& at(int64_t index);
    const TessarynEvent& at(int64_t index) const;

    // Adds the event unless the index is taken (then nothing changes); gives
    // the entry of the index and whether it was added.
    std::pair<iterator, bool> emplace(int64_t index, TessarynEvent event);
    std::pair<iterator, bool> insert(value_type entry);
    // The same; the hint is not needed.
    iterator emplace_hint(const_iterator hint, int64_t index, TessarynEvent event);
    // Adds the event, or replaces the one the index holds; gives the entry and
    // whether it was added.
    std::pair<iterator, bool> insert_or_assign(int64_t index, TessarynEvent event);
    iterator insert_or_assign(const_iterator hint, int64_t index, TessarynEvent event);
    // Puts every entry of `later` in as insert_or_assign would, in one pass
    // over both lists.
    void insertOrAssignAll(EventList&& later);

    iterator erase(const_iterator position);
    iterator erase(const_iterator first, const_iterator last);
    size_type erase(int64_t index);

    // The entries in order, a block at a time.
    template <class Visit>
    void forEachBlock(Visit&& visit) const {
        for (const BlockPtr& block : m_blocks) visit(std::span<const value_type>(*block));
    }

    bool operator==(const EventList& other) const;

private:
    // A revision never given before in this run.
    static uint64_t nextRevision();
    void touch() { m_revision = nextRevision(); }

    static constexpr std::size_t kBlockShift = 8;
    static constexpr std::size_t kBlockSize = std::size_t{1} << kBlockShift;
    // Full but for the last one; each holds room for kBlockSize entries.
    // Blocks may be shared with copies of the list (see above).
    using Block = std::vector<value_type>;
    using BlockPtr = std::shared_ptr<Block>;

    // The block, this list's own (a shared one is copied first).
    Block& ownBlock(std::size_t block) {
        BlockPtr& held = m_blocks[block];
        if (held.use_count() != 1) return unshare(held);
        // The other holders, gone, only read the block: their reads come
        // before the changes this list now makes.
        std::atomic_thread_fence(std::memory_order_acquire);
        return *held;
    }
    static Block& unshare(BlockPtr& held);
    value_type& entry(std::size_t position) { return ownBlock(position >> kBlockShift)[position & (kBlockSize - 1)]; }
    const value_type& entry(std::size_t position) const {
        return (*m_blocks[position >> kBlockShift])[position & (kBlockSize - 1)];
    }
    template <class... Args>
    void emplaceBack(Args&&... args) {
        if (m_blocks.empty() || m_blocks.back()->size() == kBlockSize) {
            m_blocks.push_back(std::make_shared<Block>());
            m_blocks.back()->reserve(kBlockSize);
        }
        ownBlock(m_blocks.size() - 1).emplace_back(std::forward<Args>(args)...);
        ++m_size;
    }
    void popBack();
    // Puts the entry at the position, moving those from there on one place up.
    std::size_t insertAt(std::size_t position, int64_t index, TessarynEvent&& event);
    std::size_t lowerBoundPosition(int64_t index) const;
    // Orders the entries by index, keeping of each index the first or the
    // last entry in the present order.
    void order(bool keepLast);

    std::vector<BlockPtr> m_blocks;
    std::size_t m_size = 0;
    uint64_t m_revision = nextRevision();
};

// A position in a log; random access.
template <bool Const>
class EventList::Iterator {
public:
    using iterator_category = std::random_access_iterator_tag;
    using iterator_concept = std::random_access_iterator_tag;
    using value_type = EventList::value_type;
    using difference_type = std::ptrdiff_t;
    using reference = std::conditional_t<Const, const value_type&, value_type&>;
    using pointer = std::conditional_t<Const, const value_type*, value_type*>;
    using List = std::conditional_t<Const, const EventList, EventList>;

    Iterator() = default;
    Iterator(List* list, std::size_t position) : m_list(list), m_position(position) {}
    operator Iterator<true>() const { return {m_list, m_position}; }  // NOLINT: as a container's iterators

    reference operator*() const { return m_list->entry(m_position); }
    pointer operator->() const { return &m_list->entry(m_position); }
    reference operator[](difference_type n) const { return m_list->entry(m_position + n); }

    Iterator& operator++() {
        ++m_position;
        return *this;
    }
    Iterator operator++(int) {
        Iterator before = *this;
        ++m_position;
        return before;
    }
    Iterator& operator--() {
        --m_position;
        return *this;
    }
    Iterator operator--(int) {
        Iterator before = *this;
        --m_position;
        return before;
    }
    Iterator& operator+=(difference_type n) {
        m_position += n;
        return *this;
    }
    Iterator& operator-=(difference_type n) {
        m_position -= n;
        return *this;
    }
    friend Iterator operator+(Iterator it, difference_type n) { return it += n; }
    friend Iterator operator+(difference_type n, Iterator it) { return it += n; }
    friend Iterator operator-(Iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const Iterator& a, const Iterator& b) {
        return static_cast<difference_type>(a.m_position) - static_cast<difference_type>(b.m_position);
    }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.m_position == b.m_position; }
    friend auto operator<=>(const Iterator& a, const Iterator& b) { return a.m_position <=> b.m_position; }

    std::size_t position() const { return m_position; }

private:
    List* m_list = nullptr;
    std::size_t m_position = 0;
};

inline EventList::iterator EventList::begin() {
    touch();
    return {this, 0};
}
inline EventList::iterator EventList::end() {
    touch();
    return {this, m_size};
}
inline EventList::const_iterator EventList::begin() const { return {this, 0}; }
inline EventList::const_iterator EventList::end() const { return {this, m_size}; }
inline EventList::const_iterator EventList::cbegin() const { return begin(); }
inline EventList::const_iterator EventList::cend() const { return end(); }
inline EventList::reverse_iterator EventList::rbegin() { return reverse_iterator(end()); }
inline EventList::reverse_iterator EventList::rend() { return reverse_iterator(begin()); }
inline EventList::const_reverse_iterator EventList::rbegin() const { return const_reverse_iterator(end()); }
inline EventList::const_reverse_iterator EventList::rend() const { return const_reverse_iterator(begin()); }
inline bool EventList::contains(int64_t index) const { return find(index) != end(); }

// Gathers the entries of a log read in bulk, in the order they are read, and
// orders them once: a later entry with an index already given replaces the
// earlier one, as insert_or_assign in reading order would. Entries that come in
// ascending index order (as logs are written) are not moved again.
class EventList::Builder {
public:
    size_type size() const { return m_list.size(); }
    void reserve(size_type count) { m_list.reserve(count); }

    void add(int64_t index, TessarynEvent event) { emplace(index, std::move(event)); }
    // The event made in place from `args` (e.g. a value that converts to an event).
    template <class... Args>
    void emplace(int64_t index, Args&&... args) {
        if (!m_list.empty() && m_list.entry(m_list.size() - 1).first >= index) m_ascending = false;
        m_list.emplaceBack(std::piecewise_construct, std::forward_as_tuple(index),
                           std::forward_as_tuple(std::forward<Args>(args)...));
    }

    // Moves the entries of `later` after these, in their order (its blocks
    // move whole when these fill theirs); `later` is left empty.
    void append(Builder&& later);

    // The log; the builder is left empty.
    EventList finish();

private:
    EventList m_list;
    bool m_ascending = true;
};
