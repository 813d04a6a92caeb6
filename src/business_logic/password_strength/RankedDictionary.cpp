/*
 * Turns a word list into a trie held in two parallel arrays, one of nodes and one of the code unit
 * leading to each node. The constructor sorts the words, drops repeats and lays the trie out level
 * by level. Lookups then start at the root and narrow a PrefixRange one unit at a time through
 * extend, which relies on the sibling order the constructor produced.
 */
#include "business_logic/password_strength/RankedDictionary.h"

#include <algorithm>
#include <deque>

namespace {

struct RankedWord {
    QStringView word;
    int rank;
};

} // namespace

RankedDictionary::RankedDictionary(QString name, const QStringList& words)
    : RankedDictionary(std::move(name), std::vector<QStringView>(words.cbegin(), words.cend()))
{
}

RankedDictionary::RankedDictionary(QString name, const std::vector<QStringView>& words)
    : m_name(std::move(name))
{
    std::vector<RankedWord> sorted;
    sorted.reserve(words.size());
    int rank = 0;
    // Ranks are 1-based list positions and are not renumbered when repeats go: "a", "b", "a" gives
    // b rank 2, a rank 3 and a size of 2.
    for (const QStringView word : words) {
        sorted.push_back({word, ++rank});
        m_longest = std::max(m_longest, static_cast<int>(word.size()));
    }
    // By code units, a repeated word's later position first, and keep that one.
    const auto units = [](QStringView w) { return std::u16string_view(w.utf16(), static_cast<std::size_t>(w.size())); };
    std::sort(sorted.begin(), sorted.end(), [&](const RankedWord& a, const RankedWord& b) {
        const auto x = units(a.word);
        const auto y = units(b.word);
        return x != y ? x < y : a.rank > b.rank;
    });
    sorted.erase(std::unique(sorted.begin(), sorted.end(),
                             [&](const RankedWord& a, const RankedWord& b) { return units(a.word) == units(b.word); }),
                 sorted.end());
    m_size = static_cast<int>(sorted.size());

    // Breadth first, so that the children of each node are laid out together:
    // each pending node covers the sorted words sharing its prefix of `depth` units.
    struct Pending {
        std::uint32_t node;
        std::size_t begin;
        std::size_t end;
        qsizetype depth;
    };
    // The root has no incoming unit, so a placeholder 0 keeps both arrays on the same index. For
    // "a", "ab", "b" the units become 0, a, b, b: the root's children are nodes 1 and 2, and node
    // 3 is "ab".
    m_nodes.emplace_back();
    m_units.push_back(0);
    std::deque<Pending> pending{{0, 0, sorted.size(), 0}};
    while (!pending.empty()) {
        const Pending p = pending.front();
        pending.pop_front();
        std::size_t next = p.begin;
        // The prefix itself, when it is a word, sorts first.
        if (next < p.end && sorted[next].word.size() == p.depth) m_nodes[p.node].rank = sorted[next++].rank;
        m_nodes[p.node].firstChild = static_cast<std::uint32_t>(m_nodes.size());
        while (next < p.end) {
            const char16_t unit = sorted[next].word[p.depth].unicode();
            std::size_t last = next + 1;
            while (last < p.end && sorted[last].word[p.depth].unicode() == unit) ++last;
            const auto child = static_cast<std::uint32_t>(m_nodes.size());
            m_nodes.emplace_back();
            m_units.push_back(unit);
            // Indexed afresh because emplace_back may have moved the nodes.
            ++m_nodes[p.node].childCount;
            pending.push_back({child, next, last, p.depth + 1});
            next = last;
        }
    }
    m_nodes.shrink_to_fit();
    m_units.shrink_to_fit();
}

std::shared_ptr<const RankedDictionary> RankedDictionary::fromCommaSeparated(QString name, QStringView words)
{
    std::vector<QStringView> list;
    // Tokenizing an empty text would yield one empty word, so it is skipped to give an empty
    // dictionary.
    if (!words.isEmpty()) {
        for (const auto word : words.tokenize(u',')) list.push_back(word);
    }
    return std::shared_ptr<const RankedDictionary>(new RankedDictionary(std::move(name), list));
}

int RankedDictionary::rank(QStringView word) const
{
    PrefixRange range = allWords();
    for (const QChar c : word) {
        // 0 cannot be a word's rank, since ranks start at 1.
        if (!extend(range, c.unicode())) return 0;
    }
    return rankOfPrefix(range);
}

bool RankedDictionary::extend(PrefixRange& range, char16_t next) const
{
    const Node& node = m_nodes[range.node];
    const char16_t* first = m_units.data() + node.firstChild;
    const char16_t* last = first + node.childCount;
    // Siblings are in ascending unit order, as the binary search needs. It may stop at a larger
    // unit, hence the second test below.
    const char16_t* found = node.childCount <= 8 ? std::find(first, last, next) : std::lower_bound(first, last, next);
    if (found == last || *found != next) return false;
    // A unit's index is also its node's index. On failure the range is left unchanged.
    range = {static_cast<std::uint32_t>(found - m_units.data()), range.length + 1};
    return true;
}
