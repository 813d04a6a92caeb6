/*
 * Stores a key-to-neighbours map and answers lookups and the mean number of neighbours from it.
 */
#include "business_logic/password_strength/AdjacencyGraph.h"

AdjacencyGraph::AdjacencyGraph(QString name, QHash<QChar, Slots> adjacency)
    : m_name(std::move(name))
    , m_adjacency(std::move(adjacency))
{
}

const AdjacencyGraph::Slots* AdjacencyGraph::neighbours(QChar key) const
{
    const auto found = m_adjacency.constFind(key);
    // The pointer leads into the map itself, so it is valid no longer than the graph.
    return found == m_adjacency.constEnd() ? nullptr : &found.value();
}

double AdjacencyGraph::averageDegree() const
{
    if (m_adjacency.isEmpty()) return 0;
    long long total = 0;
    for (const auto& keySlots : m_adjacency) {
        for (const auto& slot : keySlots) {
            // Empty slots are directions without a key: two keys with 1 and 2 filled slots average
            // 1.5.
            if (!slot.isEmpty()) ++total;
        }
    }
    return static_cast<double>(total) / static_cast<double>(m_adjacency.size());
}
