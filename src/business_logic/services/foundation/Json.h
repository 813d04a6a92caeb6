#pragma once

// The project's JSON value: nlohmann::basic_json over an object type that keeps
// members in insertion order (so written texts keep their key order) and, once an
// object grows past a few members, a hash index from key to position so that
// parsing and lookups stay linear in the number of members.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace tessaryn::detail {

template <class Key, class T, class IgnoredLess = std::less<Key>,
          class Allocator = std::allocator<std::pair<const Key, T>>>
struct IndexedOrderedMap : nlohmann::ordered_map<Key, T, IgnoredLess, Allocator> {
    using Base = nlohmann::ordered_map<Key, T, IgnoredLess, Allocator>;
    using key_type = Key;
    using mapped_type = T;
    using Container = typename Base::Container;
    using iterator = typename Base::iterator;
    using const_iterator = typename Base::const_iterator;
    using size_type = typename Base::size_type;
    using value_type = typename Base::value_type;

    // Objects up to this size are searched linearly; bigger ones keep an index.
    static constexpr size_type kIndexThreshold = 16;

    IndexedOrderedMap() noexcept(noexcept(Container())) = default;
    explicit IndexedOrderedMap(const Allocator& alloc) noexcept(noexcept(Container(alloc))) : Base(alloc) {}
    template <class It>
    IndexedOrderedMap(It first, It last, const Allocator& alloc = Allocator()) : Base(alloc) {
        for (; first != last; ++first) insert(*first);
    }
    IndexedOrderedMap(std::initializer_list<value_type> init, const Allocator& alloc = Allocator()) : Base(alloc) {
        for (const auto& v : init) insert(v);
    }
    IndexedOrderedMap(const IndexedOrderedMap&) = default;
    IndexedOrderedMap(IndexedOrderedMap&&) noexcept = default;
    IndexedOrderedMap& operator=(const IndexedOrderedMap&) = default;
    IndexedOrderedMap& operator=(IndexedOrderedMap&&) noexcept = default;

    // ---- lookup -------------------------------------------------------------
    iterator find(std::string_view key) { return this->begin() + static_cast<std::ptrdiff_t>(position(key)); }
    const_iterator find(std::string_view key) const {
        return this->cbegin() + static_cast<std::ptrdiff_t>(position(key));
    }
    template <class K, std::enable_if_t<std::is_convertible_v<K, std::string_view> &&
                                            !std::is_same_v<std::decay_t<K>, std::string_view>, int> = 0>
    iterator find(K&& key) { return find(std::string_view(key)); }
    template <class K, std::enable_if_t<std::is_convertible_v<K, std::string_view> &&
                                            !std::is_same_v<std::decay_t<K>, std::string_view>, int> = 0>
    const_iterator find(K&& key) const { return find(std::string_view(key)); }

    size_type count(std::string_view key) const { return position(key) == this->size() ? 0 : 1; }
    bool contains(std::string_view key) const { return count(key) == 1; }

    T& at(std::string_view key) {
        auto it = find(key);
        if (it == this->end()) throw std::out_of_range("key not found");
        return it->second;
    }
    const T& at(std::string_view key) const {
        auto it = find(key);
        if (it == this->end()) throw std::out_of_range("key not found");
        return it->second;
    }

    // ---- insertion ----------------------------------------------------------
    std::pair<iterator, bool> emplace(const key_type& key, T&& t) {
        const Probe probe = probeFor(key);
        if (probe.position != this->size()) {
            return {this->begin() + static_cast<std::ptrdiff_t>(probe.position), false};
        }
        if (this->size() == this->capacity()) grow();
        Container::emplace_back(key, std::forward<T>(t));
        indexLast(probe);
        return {std::prev(this->end()), true};
    }
    template <class K, std::enable_if_t<std::is_convertible_v<K, std::string_view> &&
                                            !std::is_same_v<std::decay_t<K>, key_type>, int> = 0>
    std::pair<iterator, bool> emplace(K&& key, T&& t) {
        // Convert once and call the non-template overload above (never this one).
        const key_type k{std::string_view(key)};
        return emplace(k, std::forward<T>(t));
    }

    T& operator[](const key_type& key) { return emplace(key, T{}).first->second; }
    template <class K, std::enable_if_t<std::is_convertible_v<K, std::string_view> &&
                                            !std::is_same_v<std::decay_t<K>, key_type>, int> = 0>
    T& operator[](K&& key) {
        const key_type k{std::string_view(key)};
        return emplace(k, T{}).first->second;
    }
    const T& operator[](std::string_view key) const { return at(key); }

    std::pair<iterator, bool> insert(value_type&& value) { return emplace(value.first, std::move(value.second)); }
    std::pair<iterator, bool> insert(const value_type& value) {
        T copy = value.second;
        return emplace(value.first, std::move(copy));
    }
    template <typename InputIt,
              typename = std::enable_if_t<std::is_convertible_v<
                  typename std::iterator_traits<InputIt>::iterator_category, std::input_iterator_tag>>>
    void insert(InputIt first, InputIt last) {
        for (; first != last; ++first) insert(*first);
    }

    // ---- removal ------------------------------------------------------------
    size_type erase(std::string_view key) {
        auto it = find(key);
        if (it == this->end()) return 0;
        erase(it);
        return 1;
    }
    template <class K, std::enable_if_t<std::is_convertible_v<K, std::string_view> &&
                                            !std::is_same_v<std::decay_t<K>, std::string_view> &&
                                            !std::is_same_v<std::decay_t<K>, iterator> &&
                                            !std::is_same_v<std::decay_t<K>, const_iterator>, int> = 0>
    size_type erase(K&& key) { return erase(std::string_view(key)); }
    iterator erase(iterator pos) { return erase(pos, std::next(pos)); }
    iterator erase(iterator first, iterator last) {
        auto result = Base::erase(first, last);
        const auto offset = result - this->begin();
        rebuildIndex();
        return this->begin() + offset;
    }
    void clear() noexcept {
        Container::clear();
        m_slots.clear();
    }

private:
    // The members are pair<const Key, T>, whose move constructor is not noexcept,
    // so a plain vector reallocation deep-copies every value. Grow by hand instead:
    // copy the keys and move the values; on failure move them back.
    void grow() {
        Container& members = *this;
        Container bigger;
        bigger.reserve(std::max<size_type>(8, members.capacity() * 2));
        size_type moved = 0;
        try {
            for (auto& member : members) {
                bigger.emplace_back(member.first, std::move(member.second));
                ++moved;
            }
        } catch (...) {
            for (size_type i = 0; i < moved; ++i) members[i].second = std::move(bigger[i].second);
            throw;
        }
        members.swap(bigger);
    }

    // The index: open addressing with linear probing over a power-of-two table
    // of (hash, position) slots, at most half full. Keys are compared against
    // the members themselves, so nothing is stored twice and a lookup touches
    // one contiguous run of slots.
    struct Slot {
        std::size_t hash;
        size_type position;  // kEmpty when the slot is free
    };
    static constexpr size_type kEmpty = static_cast<size_type>(-1);

    struct Probe {
        size_type position;  // the member's position, or size() when absent
        std::size_t slot;    // where an absent key would go (index in use only)
        std::size_t hash;
    };

    static std::size_t hashOf(std::string_view key) noexcept { return std::hash<std::string_view>{}(key); }

    Probe probeFor(std::string_view key) const {
        if (m_slots.empty()) {
            size_type i = 0;
            for (auto it = this->cbegin(); it != this->cend(); ++it, ++i) {
                if (std::string_view(it->first) == key) return {i, 0, 0};
            }
            return {this->size(), 0, 0};
        }
        const std::size_t hash = hashOf(key);
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot& slot = m_slots[i];
            if (slot.position == kEmpty) return {this->size(), i, hash};
            if (slot.hash != hash) continue;
            const auto member = this->cbegin() + static_cast<std::ptrdiff_t>(slot.position);
            if (std::string_view(member->first) == key) return {slot.position, i, hash};
        }
    }

    size_type position(std::string_view key) const { return probeFor(key).position; }

    // Records the member just appended, whose key was probed as absent.
    void indexLast(const Probe& probe) {
        if (this->size() < kIndexThreshold) return;
        if (m_slots.empty()) {
            rebuildIndex();
        } else if (this->size() * 2 > m_slots.size()) {
            doubleIndex();
            place(m_slots, probe.hash, this->size() - 1);
        } else {
            m_slots[probe.slot] = {probe.hash, this->size() - 1};
        }
    }

    static void place(std::vector<Slot>& table, std::size_t hash, size_type position) {
        const std::size_t mask = table.size() - 1;
        std::size_t i = hash & mask;
        while (table[i].position != kEmpty) i = (i + 1) & mask;
        table[i] = {hash, position};
    }

    // Twice the slots, filled from the stored hashes (the members are not read).
    void doubleIndex() {
        std::vector<Slot> table(m_slots.size() * 2, Slot{0, kEmpty});
        for (const Slot& slot : m_slots) {
            if (slot.position != kEmpty) place(table, slot.hash, slot.position);
        }
        m_slots = std::move(table);
    }

    void rebuildIndex() {
        m_slots.clear();
        if (this->size() < kIndexThreshold) return;
        std::size_t capacity = 64;
        while (capacity < this->size() * 3) capacity *= 2;
        std::vector<Slot> table(capacity, Slot{0, kEmpty});
        size_type position = 0;
        for (auto it = this->cbegin(); it != this->cend(); ++it, ++position) {
            place(table, hashOf(it->first), position);
        }
        m_slots = std::move(table);
    }

    std::vector<Slot> m_slots;
};

}  // namespace tessaryn::detail

using Json = nlohmann::basic_json<tessaryn::detail::IndexedOrderedMap>;

// The JSON type's members are compiled once, in Json.cpp, instead of in every
// file that uses them (member templates such as get<T>() still are).
extern template class nlohmann::basic_json<tessaryn::detail::IndexedOrderedMap>;

// Maximum nesting depth accepted when parsing outside input.
inline constexpr int kMaxJsonDepth = 256;

// Compact text (no whitespace), invalid UTF-8 replaced: the form of every text
// that is encrypted, stored or sent.
inline std::string compactJson(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Parses outside input. Throws JsonFormatError (see JsonRead.h) on malformed
// text (JsonSyntaxError; only blanks may follow the value), a number beyond
// the range of a double or nesting deeper than kMaxJsonDepth, nesting first;
// the message never quotes the text. An unpaired surrogate escape reads as
// U+FFFD (see JsonInput.h).
Json parseJson(std::string_view text);
// Raises what parseJson raises on the text, building nothing: the error every
// reader gives for a text that is not JSON, whichever fault it met first.
void checkJson(std::string_view text);

// Deep equality and hash that ignore the key order of objects (for opaque
// payloads that take part in record equality).
bool jsonDeepEquals(const Json& a, const Json& b);
std::size_t jsonDeepHash(const Json& value);
