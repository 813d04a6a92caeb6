#include "business_logic/services/raw_pro_vault_content_merger/RawProVaultContentMerger.h"

#include "business_logic/services/foundation/CompactJsonAppender.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// Values taken whole from the new map.
constexpr std::array<std::string_view, 4> kReplacedWhole = {"sharedVaultParentMap", "sharingKeyPair",
                                                             "signingKeyPair", "passwordHistory"};

bool replacedWhole(std::string_view key) {
    for (std::string_view k : kReplacedWhole)
        if (k == key) return true;
    return false;
}

// Text -> position of its first entry, in one open-addressed table: no
// allocation per entry (a content holds tens of thousands of identifiers).
// The texts stay where they are (in the old list, which outlives the table).
class MergerTextTable {
public:
    explicit MergerTextTable(std::size_t expected) {
        if (expected > 0) rehash(expected);
    }

    // Keeps the first position given for a text.
    void emplace(std::string_view text, std::size_t position) {
        if ((m_size + 1) * 4 > m_slots.size() * 3) rehash(m_size + 1);
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = std::hash<std::string_view>{}(text) & mask;; i = (i + 1) & mask) {
            Slot& slot = m_slots[i];
            if (!slot.used) {
                slot = Slot{text, position, true};
                ++m_size;
                return;
            }
            if (slot.text == text) return;
        }
    }
    const std::size_t* find(std::string_view text) const {
        if (m_size == 0) return nullptr;
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = std::hash<std::string_view>{}(text) & mask;; i = (i + 1) & mask) {
            const Slot& slot = m_slots[i];
            if (!slot.used) return nullptr;
            if (slot.text == text) return &slot.position;
        }
    }
    bool empty() const { return m_size == 0; }

private:
    struct Slot {
        std::string_view text;
        std::size_t position = 0;
        bool used = false;
    };

    // Room for `entries` at most three quarters full (a power of two).
    void rehash(std::size_t entries) {
        std::size_t capacity = 16;
        while (capacity * 3 < entries * 4) capacity *= 2;
        std::vector<Slot> old = std::exchange(m_slots, std::vector<Slot>(capacity));
        m_size = 0;
        for (const Slot& slot : old)
            if (slot.used) emplace(slot.text, slot.position);
    }

    std::vector<Slot> m_slots;
    std::size_t m_size = 0;
};

// First old map for each identifier value under one key ("id" or "deviceId").
// Text identifiers (all that the model writes) are indexed without copying;
// any other value by its compact text.
class IdentifierIndex {
public:
    explicit IdentifierIndex(std::size_t expected) : m_texts(expected) {}

    void add(const Json& value, std::size_t position) {
        if (value.is_string()) {
            m_texts.emplace(std::string_view(value.get_ref<const std::string&>()), position);
        } else {
            m_others.emplace(compactJson(value), position);
        }
    }
    const std::size_t* find(const Json& value) const {
        if (value.is_string()) return m_texts.find(std::string_view(value.get_ref<const std::string&>()));
        const auto it = m_others.find(compactJson(value));
        return it == m_others.end() ? nullptr : &it->second;
    }
    const std::size_t* findText(std::string_view text) const { return m_texts.find(text); }
    bool empty() const { return m_texts.empty() && m_others.empty(); }

private:
    MergerTextTable m_texts;
    std::unordered_map<std::string, std::size_t> m_others;
};

// The elements of an old list by "id" and by "deviceId" (indexes into the
// list, which must outlive it): a new element holding "id" matches by "id",
// else one holding "deviceId" by "deviceId", else none.
class OldListIndex {
public:
    explicit OldListIndex(const Json& oldList) : m_byId(oldList.size()), m_byDeviceId(0) {
        for (std::size_t i = 0; i < oldList.size(); ++i) {
            const Json& element = oldList[i];
            if (!element.is_object()) continue;
            if (const auto id = element.find("id"); id != element.end()) m_byId.add(*id, i);
            if (const auto id = element.find("deviceId"); id != element.end()) m_byDeviceId.add(*id, i);
        }
    }
    bool empty() const { return m_byId.empty() && m_byDeviceId.empty(); }
    const std::size_t* match(const Json& element) const {
        if (!element.is_object()) return nullptr;
        if (const auto id = element.find("id"); id != element.end()) return m_byId.find(*id);
        if (const auto id = element.find("deviceId"); id != element.end()) return m_byDeviceId.find(*id);
        return nullptr;  // neither key: no old element can be told to be the same one
    }

private:
    IdentifierIndex m_byId;
    IdentifierIndex m_byDeviceId;
};

Json mergeMaps(const Json& oldMap, Json newMap);
Json mergeLists(const Json& oldList, Json newList);

// A list item is a record: each key the record writes takes the record's value
// whole (a nested object or list is never merged: a key removed inside it stays
// removed), and only the keys it does not write keep their stored value.
Json mergeRecord(const Json& oldItem, Json newItem) {
    Json result = Json::object();
    result.get_ref<Json::object_t&>().reserve(oldItem.size() + newItem.size());
    for (auto it = oldItem.begin(); it != oldItem.end(); ++it) {
        const auto found = newItem.find(it.key());
        result[it.key()] = found == newItem.end() ? it.value() : std::move(*found);
    }
    for (auto it = newItem.begin(); it != newItem.end(); ++it) {
        if (!oldItem.contains(it.key())) result[it.key()] = std::move(it.value());
    }
    return result;
}

// newValue is consumed: its parts move into the result instead of being copied.
Json mergeValue(std::string_view key, const Json& oldValue, Json newValue) {
    if (replacedWhole(key)) return newValue;
    if (oldValue.is_array() && newValue.is_array()) return mergeLists(oldValue, std::move(newValue));
    if (oldValue.is_object() && newValue.is_object()) return mergeMaps(oldValue, std::move(newValue));
    return newValue;
}

Json mergeMaps(const Json& oldMap, Json newMap) {
    if (!oldMap.is_object() || !newMap.is_object()) return newMap;
    Json result = Json::object();
    result.get_ref<Json::object_t&>().reserve(oldMap.size() + newMap.size());
    for (auto it = oldMap.begin(); it != oldMap.end(); ++it) {
        const auto found = newMap.find(it.key());
        result[it.key()] = found == newMap.end() ? it.value() : mergeValue(it.key(), it.value(), std::move(*found));
    }
    for (auto it = newMap.begin(); it != newMap.end(); ++it) {
        if (!oldMap.contains(it.key())) result[it.key()] = std::move(it.value());
    }
    return result;
}

Json mergeLists(const Json& oldList, Json newList) {
    if (!oldList.is_array() || !newList.is_array()) return newList;

    const OldListIndex old(oldList);
    if (old.empty()) return newList;
    for (Json& element : newList) {
        if (const std::size_t* match = old.match(element)) element = mergeRecord(oldList[*match], std::move(element));
    }
    return newList;
}

// ---- The same merge written straight to text --------------------------------
// Each function writes what its tree-building namesake above returns, member
// for member in the same order, reading both maps in place.

using LazyLists = std::vector<RawProVaultContentLazyList>;

void appendMergedMaps(CompactJsonAppender& w, const Json& oldMap, const Json& newMap,
                      const LazyLists* lazyLists = nullptr);

void appendMergedRecord(CompactJsonAppender& w, const Json& oldItem, const Json& newItem) {
    w.raw('{');
    bool first = true;
    for (auto it = oldItem.begin(); it != oldItem.end(); ++it) {
        if (!first) w.raw(',');
        first = false;
        w.key(it.key());
        const auto found = newItem.find(it.key());
        w.value(found == newItem.end() ? it.value() : *found);
    }
    for (auto it = newItem.begin(); it != newItem.end(); ++it) {
        if (oldItem.contains(it.key())) continue;
        if (!first) w.raw(',');
        first = false;
        w.key(it.key());
        w.value(it.value());
    }
    w.raw('}');
}

// The list rule over a new list of `size` elements, elementAt(i) giving each
// (a reference into a list, or an element made on the spot).
template <class ElementAt>
void appendMergedListOf(CompactJsonAppender& w, const Json& oldList, std::size_t size, const ElementAt& elementAt) {
    const OldListIndex old(oldList);
    const bool noIdentifiers = old.empty();
    w.raw('[');
    for (std::size_t i = 0; i < size; ++i) {
        if (i > 0) w.raw(',');
        const Json& element = elementAt(i);
        const std::size_t* match = noIdentifiers ? nullptr : old.match(element);
        if (match) {
            appendMergedRecord(w, oldList[*match], element);
        } else {
            w.value(element);
        }
    }
    w.raw(']');
}

void appendMergedLists(CompactJsonAppender& w, const Json& oldList, const Json& newList) {
    if (!oldList.is_array() || !newList.is_array()) {
        w.value(newList);
        return;
    }
    const Json::array_t& elements = newList.get_ref<const Json::array_t&>();
    appendMergedListOf(w, oldList, elements.size(), [&elements](std::size_t i) -> const Json& { return elements[i]; });
}

// Element i of a list in direct form, merged over oldItem (null: written whole).
void appendDirectElement(CompactJsonAppender& w, const Json* oldItem, const RawProVaultContentLazyList& list,
                         std::size_t i) {
    const std::vector<std::string_view>& keys = list.fieldKeys;
    std::uint64_t written = 0;  // bit k: the old item holds keys[k] (at most 64 keys)
    w.raw('{');
    bool first = true;
    if (oldItem) {
        std::size_t position = 0;  // stored records mostly hold the keys in writing order
        for (const auto& [oldKey, oldValue] : oldItem->get_ref<const Json::object_t&>()) {
            if (!first) w.raw(',');
            first = false;
            const std::string_view name(oldKey);
            const auto k = position < keys.size() && keys[position] == name
                               ? keys.begin() + static_cast<std::ptrdiff_t>(position)
                               : std::find(keys.begin(), keys.end(), name);
            ++position;
            if (k == keys.end()) {
                w.key(oldKey);
                w.value(oldValue);
            } else {
                // The same name: one of the keys this version writes, which need no escape.
                w.plainKey(*k);
                const auto field = static_cast<std::size_t>(k - keys.begin());
                written |= std::uint64_t{1} << field;
                list.appendField(w.out(), i, field);
            }
        }
    }
    for (std::size_t k = 0; k < keys.size(); ++k) {
        if ((written >> k) & 1U) continue;
        if (!first) w.raw(',');
        first = false;
        w.plainKey(keys[k]);
        list.appendField(w.out(), i, k);
    }
    w.raw('}');
}

// The list rule for a list in direct form (its elements all hold "id" when
// idText is set, so only the "id" index can match).
void appendDirectList(CompactJsonAppender& w, const Json& oldList, const RawProVaultContentLazyList& list) {
    IdentifierIndex byId(list.idText ? oldList.size() : 0);
    if (list.idText) {
        for (std::size_t i = 0; i < oldList.size(); ++i) {
            const Json& element = oldList[i];
            if (!element.is_object()) continue;
            if (const auto id = element.find("id"); id != element.end()) byId.add(*id, i);
        }
    }
    w.raw('[');
    for (std::size_t i = 0; i < list.size; ++i) {
        if (i > 0) w.raw(',');
        const std::size_t* match = byId.empty() ? nullptr : byId.findText(list.idText(i));
        appendDirectElement(w, match ? &oldList[*match] : nullptr, list, i);
    }
    w.raw(']');
}

void appendLazyList(CompactJsonAppender& w, const Json* oldValue, std::string_view key,
                    const RawProVaultContentLazyList& list) {
    if (list.appendField) {
        // Not `merged ? *oldValue : Json::array()`: that would copy the old list.
        if (oldValue && oldValue->is_array() && !replacedWhole(key)) {
            appendDirectList(w, *oldValue, list);
        } else {
            appendDirectList(w, Json::array(), list);
        }
        return;
    }
    const auto elementAt = [&list](std::size_t i) { return list.element(i); };
    if (oldValue && oldValue->is_array() && !replacedWhole(key)) {
        appendMergedListOf(w, *oldValue, list.size, elementAt);
    } else {
        appendMergedListOf(w, Json::array(), list.size, elementAt);
    }
}

const RawProVaultContentLazyList* lazyListOf(const LazyLists* lazyLists, std::string_view key) {
    if (!lazyLists) return nullptr;
    for (const RawProVaultContentLazyList& list : *lazyLists)
        if (list.key == key) return &list;
    return nullptr;
}

void appendMergedValue(CompactJsonAppender& w, std::string_view key, const Json& oldValue, const Json& newValue) {
    if (replacedWhole(key)) {
        w.value(newValue);
    } else if (oldValue.is_array() && newValue.is_array()) {
        appendMergedLists(w, oldValue, newValue);
    } else if (oldValue.is_object() && newValue.is_object()) {
        appendMergedMaps(w, oldValue, newValue);
    } else {
        w.value(newValue);
    }
}

void appendMergedMaps(CompactJsonAppender& w, const Json& oldMap, const Json& newMap, const LazyLists* lazyLists) {
    if (!oldMap.is_object() || !newMap.is_object()) {
        w.value(newMap);
        return;
    }
    w.raw('{');
    bool first = true;
    for (auto it = oldMap.begin(); it != oldMap.end(); ++it) {
        if (!first) w.raw(',');
        first = false;
        w.key(it.key());
        const auto found = newMap.find(it.key());
        if (found == newMap.end()) {
            w.value(it.value());
        } else if (const RawProVaultContentLazyList* lazy = lazyListOf(lazyLists, it.key())) {
            appendLazyList(w, &it.value(), it.key(), *lazy);
        } else {
            appendMergedValue(w, it.key(), it.value(), *found);
        }
    }
    for (auto it = newMap.begin(); it != newMap.end(); ++it) {
        if (oldMap.contains(it.key())) continue;
        if (!first) w.raw(',');
        first = false;
        w.key(it.key());
        if (const RawProVaultContentLazyList* lazy = lazyListOf(lazyLists, it.key())) {
            appendLazyList(w, nullptr, it.key(), *lazy);
        } else {
            w.value(it.value());
        }
    }
    w.raw('}');
}

}  // namespace

void rawProVaultContentAppendMerged(std::string& out, const Json& oldMap, const Json& newMap,
                                    const std::vector<RawProVaultContentLazyList>& lazyLists) {
    CompactJsonAppender w(out);
    appendMergedMaps(w, oldMap, newMap, &lazyLists);
}

Json rawProVaultContentMergeMaps(const Json& oldMap, const Json& newMap) { return mergeMaps(oldMap, newMap); }
Json rawProVaultContentMergeMaps(const Json& oldMap, Json&& newMap) { return mergeMaps(oldMap, std::move(newMap)); }
Json rawProVaultContentMergeLists(const Json& oldList, const Json& newList) { return mergeLists(oldList, newList); }
