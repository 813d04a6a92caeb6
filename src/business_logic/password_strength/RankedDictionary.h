#pragma once

// A ranked dictionary of the strength estimator: each word of a frequency list
// mapped to its 1-based position in the list. Immutable once built, so one
// instance can be shared by every evaluation on any thread.

#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <string_view>
#include <unordered_map>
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
    int size() const { return static_cast<int>(m_ranks.size()); }

    // Length in UTF-16 code units of the longest word (0 when empty): no longer
    // text can be found in the dictionary.
    int longestWordLength() const { return m_longest; }

private:
    RankedDictionary(QString name, const std::vector<QStringView>& words);

    QString m_name;
    std::unique_ptr<char16_t[]> m_storage; // every word, back to back
    std::unordered_map<std::u16string_view, int> m_ranks;
    int m_longest = 0;
};

// The ranked dictionaries in matching order.
using RankedDictionaryList = std::vector<std::shared_ptr<const RankedDictionary>>;
