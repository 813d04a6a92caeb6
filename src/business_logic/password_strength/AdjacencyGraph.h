#pragma once

// A keyboard or keypad adjacency graph of the strength estimator: each key
// character mapped to its neighbour slots. Immutable once built.
//
// Slot order on keyboards: left, upper left, upper right, right, lower right,
// lower left; on keypads: left, upper left, up, upper right, right, lower right,
// down, lower left. A slot holds the label of the neighbouring key (its
// unshifted character then its shifted one, e.g. "aA", or a single character),
// or an empty text when there is no key in that direction.

#include <QChar>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

class AdjacencyGraph {
public:
    using Slots = QList<QString>;

    AdjacencyGraph(QString name, QHash<QChar, Slots> adjacency);

    const QString& name() const { return m_name; }

    // The key's slots; nullptr when the character is not a key of the graph.
    const Slots* neighbours(QChar key) const;

    const QHash<QChar, Slots>& adjacency() const { return m_adjacency; }

    // Number of keys.
    int keyCount() const { return static_cast<int>(m_adjacency.size()); }

    // Mean over all keys of the number of non-empty slots (0 for an empty graph).
    double averageDegree() const;

private:
    QString m_name;
    QHash<QChar, Slots> m_adjacency;
};

// The adjacency graphs in matching order.
using AdjacencyGraphList = std::vector<std::shared_ptr<const AdjacencyGraph>>;
