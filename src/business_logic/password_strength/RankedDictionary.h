#pragma once

// A ranked dictionary of the strength estimator: each word of a frequency list
// mapped to its 1-based position in the list. Immutable once built, so one
// instance can be shared by every evaluation on any thread.
//
// Words are kept sorted so that a matcher can walk a text character by
// character and stop as soon as no word starts with what it has read.

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstddef>
#include <memory>
#include <string_view>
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
    int size() const { return static_cast<int>(m_sorted.size()); }

    // Length in UTF-16 code units of the longest word (0 when empty).
    int longestWordLength() const { return m_longest; }

    // The words starting with a prefix of `length` code units read so far.
    struct PrefixRange {
        std::size_t begin = 0;
        std::size_t end = 0;
        std::size_t length = 0;
    };

    // Every word, before anything is read.
    PrefixRange allWords() const { return {0, m_sorted.size(), 0}; }

    // Reads one more code unit: keeps the words continuing with it. False when
    // no word starts with the prefix read.
    bool extend(PrefixRange& range, char16_t next) const;

    // Rank of the prefix read when it is itself a word, else 0.
    int rankOfPrefix(const PrefixRange& range) const;

private:
    RankedDictionary(QString name, const std::vector<QStringView>& words);

    struct Entry {
        std::u16string_view word;
        int rank;
    };

    QString m_name;
    std::unique_ptr<char16_t[]> m_storage; // every word, back to back
    std::vector<Entry> m_sorted;           // distinct words in code-unit order
    int m_longest = 0;
};

// The ranked dictionaries in matching order.
using RankedDictionaryList = std::vector<std::shared_ptr<const RankedDictionary>>;
