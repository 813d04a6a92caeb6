#pragma once

// A ranked dictionary of the strength estimator: each word of a frequency list
// mapped to its 1-based position in the list. Immutable once built, so one
// instance can be shared by every evaluation on any thread.
//
// Words are kept in a prefix tree so that a matcher can walk a text character
// by character, one step per character, and stop as soon as no word starts with
// what it has read.

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class RankedDictionary {
public:
    // Each word mapped to its 1-based position; a word listed twice keeps its
    // later position. Words are stored as given (callers lower-case them).
    RankedDictionary(QString name, const QStringList& words);

    // The same from one comma-separated text (the compact stored form of a list).
    static std::shared_ptr<const RankedDictionary> fromCommaSeparated(QString name, QStringView words);

    RankedDictionary(const RankedDictionary&) = delete;
    RankedDictionary& operator=(const RankedDictionary&) = delete;

    const QString& name() const { return m_name; }

    // The word's rank, 0 when the word is not in the dictionary.
    int rank(QStringView word) const;

    // Number of distinct words.
    int size() const { return m_size; }

    // Length in UTF-16 code units of the longest word (0 when empty).
    int longestWordLength() const { return m_longest; }

    // The words starting with the prefix read so far (a node of the tree).
    struct PrefixRange {
        std::uint32_t node = 0;
        std::size_t length = 0;
    };

    // Every word, before anything is read.
    PrefixRange allWords() const { return {0, 0}; }

    // Reads one more code unit: keeps the words continuing with it. False when
    // no word starts with the prefix read (the range is then left as it was).
    bool extend(PrefixRange& range, char16_t next) const;

    // Rank of the prefix read when it is itself a word, else 0.
    int rankOfPrefix(const PrefixRange& range) const { return m_nodes[range.node].rank; }

private:
    RankedDictionary(QString name, const std::vector<QStringView>& words);

    // A node of the tree; the children of a node are consecutive nodes, sorted
    // by the code unit that leads to them (m_units holds it for each node).
    struct Node {
        std::uint32_t firstChild = 0;
        std::uint32_t childCount = 0;
        int rank = 0;
    };

    QString m_name;
    std::vector<Node> m_nodes;       // the root first
    std::vector<char16_t> m_units;   // the code unit leading to each node
    int m_size = 0;
    int m_longest = 0;
};

// The ranked dictionaries in matching order.
using RankedDictionaryList = std::vector<std::shared_ptr<const RankedDictionary>>;
