#include "business_logic/password_strength/RankedDictionary.h"

#include <algorithm>

RankedDictionary::RankedDictionary(QString name, const QStringList& words)
    : RankedDictionary(std::move(name), std::vector<QStringView>(words.cbegin(), words.cend()))
{
}

RankedDictionary::RankedDictionary(QString name, const std::vector<QStringView>& words)
    : m_name(std::move(name))
{
    qsizetype total = 0;
    for (const auto word : words) total += word.size();
    m_storage = std::make_unique<char16_t[]>(static_cast<std::size_t>(std::max<qsizetype>(total, 1)));
    m_ranks.reserve(words.size());
    qsizetype offset = 0;
    int rank = 0;
    for (const auto word : words) {
        ++rank;
        char16_t* start = m_storage.get() + offset;
        std::copy(word.utf16(), word.utf16() + word.size(), start);
        offset += word.size();
        // A word listed twice keeps its later position.
        m_ranks.insert_or_assign(std::u16string_view(start, static_cast<std::size_t>(word.size())), rank);
        m_longest = std::max(m_longest, static_cast<int>(word.size()));
    }
}

std::shared_ptr<const RankedDictionary> RankedDictionary::fromCommaSeparated(QString name, QStringView words)
{
    std::vector<QStringView> list;
    if (!words.isEmpty()) {
        for (const auto word : words.tokenize(u',')) list.push_back(word);
    }
    return std::shared_ptr<const RankedDictionary>(new RankedDictionary(std::move(name), list));
}

int RankedDictionary::rank(QStringView word) const
{
    if (word.size() > m_longest) return 0;
    const auto found = m_ranks.find(std::u16string_view(word.utf16(), static_cast<std::size_t>(word.size())));
    return found == m_ranks.end() ? 0 : found->second;
}
