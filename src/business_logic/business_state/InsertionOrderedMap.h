#pragma once

// A map from texts to values that keeps its entries in insertion order, with
// lookup by key in constant time. Setting an existing key replaces its value in
// place (the entry keeps its position); a removed key that is set again goes
// last. Removal costs the number of entries after the removed one.

#include <QHash>
#include <QString>

#include <cstddef>
#include <initializer_list>
#include <utility>
#include <vector>

template <class Value>
class InsertionOrderedMap {
public:
    using Entry = std::pair<QString, Value>;
    using const_iterator = typename std::vector<Entry>::const_iterator;

    InsertionOrderedMap() = default;
    InsertionOrderedMap(std::initializer_list<Entry> entries) {
        for (const Entry& e : entries) set(e.first, e.second);
    }

    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    bool contains(const QString& key) const { return m_index.contains(key); }

    // The value of the key, or null.
    const Value* find(const QString& key) const {
        const auto it = m_index.constFind(key);
        return it == m_index.constEnd() ? nullptr : &m_entries[it.value()].second;
    }
    Value* find(const QString& key) {
        const auto it = m_index.constFind(key);
        return it == m_index.constEnd() ? nullptr : &m_entries[it.value()].second;
    }
    // The value of the key, or fallback.
    Value value(const QString& key, const Value& fallback) const {
        const Value* found = find(key);
        return found ? *found : fallback;
    }

    void set(const QString& key, Value value) {
        if (Value* found = find(key)) {
            *found = std::move(value);
            return;
        }
        m_index.insert(key, m_entries.size());
        m_entries.emplace_back(key, std::move(value));
    }

    // True when the key was there.
    bool remove(const QString& key) {
        const auto it = m_index.constFind(key);
        if (it == m_index.constEnd()) return false;
        const std::size_t position = it.value();
        m_index.erase(it);
        m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(position));
        for (std::size_t i = position; i < m_entries.size(); ++i) m_index[m_entries[i].first] = i;
        return true;
    }

    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.end(); }

    // Same entries in the same order.
    bool operator==(const InsertionOrderedMap& other) const { return m_entries == other.m_entries; }

private:
    std::vector<Entry> m_entries;
    QHash<QString, std::size_t> m_index;
};
