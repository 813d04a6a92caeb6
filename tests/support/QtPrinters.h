/*
 * GoogleTest finds these overloads by argument-dependent lookup, so they must stay in the global
 * namespace, where Qt declares both types.
 */
#pragma once

// Readable GoogleTest output for Qt values.

#include <QString>
#include <QStringList>

#include <ostream>

inline void PrintTo(const QString& value, std::ostream* os) { *os << '"' << value.toStdString() << '"'; }

inline void PrintTo(const QStringList& value, std::ostream* os) {
    *os << '{';
    for (qsizetype i = 0; i < value.size(); ++i) *os << (i ? ", " : "") << '"' << value.at(i).toStdString() << '"';
    *os << '}';
}
