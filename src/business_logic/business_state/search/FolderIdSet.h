#pragma once

// A set of folder identifiers that keeps the order in which they were added
// (duplicates given to the constructor are dropped, the first kept), with
// lookup in constant time.

#include <QSet>
#include <QString>

#include <vector>

class FolderIdSet {
public:
    FolderIdSet() = default;
    explicit FolderIdSet(const std::vector<QString>& ids) {
        for (const QString& id : ids) add(id);
    }

    bool contains(const QString& id) const { return m_index.contains(id); }
    std::size_t size() const { return m_ids.size(); }
    bool empty() const { return m_ids.empty(); }
    // In order of addition.
    const std::vector<QString>& ids() const { return m_ids; }
    QSet<QString> toSet() const { return m_index; }

    // Adds id last unless it is there already.
    void add(const QString& id) {
        if (m_index.contains(id)) return;
        m_index.insert(id);
        m_ids.push_back(id);
    }
    // Removes id; the others keep their order.
    void remove(const QString& id) {
        if (!m_index.remove(id)) return;
        std::erase(m_ids, id);
    }

    bool operator==(const FolderIdSet& other) const { return m_ids == other.m_ids; }

private:
    std::vector<QString> m_ids;
    QSet<QString> m_index;
};
