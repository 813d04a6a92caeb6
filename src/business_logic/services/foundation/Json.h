#pragma once

// The project's JSON value: nlohmann::basic_json over an object type that keeps
// members in insertion order (so written texts keep their key order) and, once an
// object grows past a few members, a hash index from key to position so that
// parsing and lookups stay linear in the number of members.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>

namespace tessaryn::detail {

struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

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
        const size_type pos = position(key);
        if (pos != this->size()) return {this->begin() + static_cast<std::ptrdiff_t>(pos), false};
        Container::emplace_back(key, std::forward<T>(t));
        indexLast();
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
        m_index.clear();
    }

private:
    size_type position(std::string_view key) const {
        if (!m_index.empty()) {
            auto it = m_index.find(key);
            return it == m_index.end() ? this->size() : it->second;
        }
        size_type i = 0;
        for (auto it = this->cbegin(); it != this->cend(); ++it, ++i) {
            if (std::string_view(it->first) == key) return i;
        }
        return this->size();
    }
    void indexLast() {
        if (this->size() < kIndexThreshold) return;
        if (m_index.empty()) {
            rebuildIndex();
        } else {
            m_index.emplace(this->back().first, this->size() - 1);
        }
    }
    void rebuildIndex() {
        m_index.clear();
        if (this->size() < kIndexThreshold) return;
        m_index.reserve(this->size() * 2);
        size_type i = 0;
        for (auto it = this->cbegin(); it != this->cend(); ++it, ++i) m_index.emplace(it->first, i);
    }

    std::unordered_map<std::string, size_type, StringHash, std::equal_to<>> m_index;
};

}  // namespace tessaryn::detail

using Json = nlohmann::basic_json<tessaryn::detail::IndexedOrderedMap>;

// Maximum nesting depth accepted when parsing outside input.
inline constexpr int kMaxJsonDepth = 256;

// Compact text (no whitespace), invalid UTF-8 replaced: the form of every text
// that is encrypted, stored or sent.
inline std::string compactJson(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Parses outside input. Throws JsonFormatError (see JsonRead.h) on malformed
// text or nesting deeper than kMaxJsonDepth; the message never quotes the text.
Json parseJson(std::string_view text);

// Deep equality and hash that ignore the key order of objects (for opaque
// payloads that take part in record equality).
bool jsonDeepEquals(const Json& a, const Json& b);
std::size_t jsonDeepHash(const Json& value);
