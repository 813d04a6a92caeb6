#include "business_logic/password_strength/RankedDictionary.h"

#include <algorithm>

namespace {

std::u16string_view view(QStringView text)
{
    return {text.utf16(), static_cast<std::size_t>(text.size())};
}

} // namespace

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
    m_sorted.reserve(words.size());
    qsizetype offset = 0;
    int rank = 0;
    for (const auto word : words) {
        char16_t* start = m_storage.get() + offset;
        std::copy(word.utf16(), word.utf16() + word.size(), start);
        offset += word.size();
        m_sorted.push_back({std::u16string_view(start, static_cast<std::size_t>(word.size())), ++rank});
        m_longest = std::max(m_longest, static_cast<int>(word.size()));
    }
    // Sort by word, a repeated word's later position first, and keep that one.
    std::sort(m_sorted.begin(), m_sorted.end(), [](const Entry& a, const Entry& b) {
        return a.word != b.word ? a.word < b.word : a.rank > b.rank;
    });
    m_sorted.erase(std::unique(m_sorted.begin(), m_sorted.end(),
                               [](const Entry& a, const Entry& b) { return a.word == b.word; }),
                   m_sorted.end());
    m_sorted.shrink_to_fit();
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
    const auto key = view(word);
    const auto found = std::lower_bound(m_sorted.begin(), m_sorted.end(), key,
                                        [](const Entry& entry, std::u16string_view value) { return entry.word < value; });
    return found != m_sorted.end() && found->word == key ? found->rank : 0;
}

bool RankedDictionary::extend(PrefixRange& range, char16_t next) const
{
    auto first = m_sorted.begin() + static_cast<std::ptrdiff_t>(range.begin);
    auto last = m_sorted.begin() + static_cast<std::ptrdiff_t>(range.end);
    const std::size_t at = range.length;
    // The prefix itself, when it is a word, sorts before its continuations.
    if (first != last && first->word.size() == at) ++first;
    // The rest are longer than the prefix and ordered by their next code unit.
    first = std::lower_bound(first, last, next, [at](const Entry& entry, char16_t c) { return entry.word[at] < c; });
    last = std::upper_bound(first, last, next, [at](char16_t c, const Entry& entry) { return c < entry.word[at]; });
    range = {static_cast<std::size_t>(first - m_sorted.begin()), static_cast<std::size_t>(last - m_sorted.begin()),
             at + 1};
    return first != last;
}

int RankedDictionary::rankOfPrefix(const PrefixRange& range) const
{
    if (range.begin >= range.end) return 0;
    const Entry& first = m_sorted[range.begin];
    return first.word.size() == range.length ? first.rank : 0;
}
