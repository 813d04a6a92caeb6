/*
 * Checks the built-in password-strength tables against figures written out in the tests: word
 * lists by size and rank, keyboard graphs by key count, average degree and neighbours. The tables
 * are reached through static accessors of StrengthData that return references to shared
 * collections, so the tests need no setup and can run in any order. Position matters in both
 * collections, because the expected rows are matched to the tables by index. The last test calls
 * the accessor from several threads and expects one and the same object.
 */
#include "business_logic/password_strength/StrengthData.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// firstWords is in rank order: the word at index 0 must have rank 1.
struct ListShape {
    const char* name;
    int size;
    std::vector<const char*> firstWords;
};

TEST(StrengthDataTest, RankedListsHaveTheirOrderSizesAndFirstWords)
{
    const std::vector<ListShape> expected = {
        {"french_passwords_top20000", 13301, {"123456", "123456789", "azerty", "1234561"}},
        {"passwords", 30000, {"123456", "password", "12345678", "qwerty", "123456789"}},
        {"english_wikipedia", 30000, {"the", "of", "and", "in", "was"}},
        {"female_names", 3712, {"mary", "patricia", "linda", "barbara"}},
        {"surnames", 10000, {"smith", "johnson", "williams", "jones", "brown"}},
        {"us_tv_and_film", 19160, {"you", "i", "to", "that", "it"}},
        {"male_names", 983, {"james", "john", "robert", "michael", "william"}},
    };
    const RankedDictionaryList& lists = StrengthData::rankedDictionaries();
    // Stops the test on a wrong count, since the loop below indexes lists by the rows of expected.
    ASSERT_EQ(lists.size(), expected.size());
    for (std::size_t n = 0; n < expected.size(); ++n) {
        SCOPED_TRACE(expected[n].name);
        EXPECT_EQ(lists[n]->name(), QString::fromLatin1(expected[n].name));
        EXPECT_EQ(lists[n]->size(), expected[n].size);
        for (std::size_t r = 0; r < expected[n].firstWords.size(); ++r) {
            // Ranks start at 1 while r starts at 0, so "azerty", at index 2 of the French row,
            // must have rank 3.
            EXPECT_EQ(lists[n]->rank(QString::fromUtf8(expected[n].firstWords[r])), static_cast<int>(r) + 1);
        }
    }
    // The published lists alone are the same tables without the French one.
    const RankedDictionaryList& published = StrengthData::publishedRankedDictionaries();
    ASSERT_EQ(published.size(), 6u);
    for (std::size_t n = 0; n < published.size(); ++n) {
        // The elements are compared as pointers, so both collections must share the same list
        // objects; equal copies would fail.
        EXPECT_EQ(published[n], lists[n + 1]);
    }
}

TEST(StrengthDataTest, FrenchListRanksComeFromTheDerivedList)
{
    const auto& french = *StrengthData::rankedDictionaries().front();
    EXPECT_EQ(french.rank(u"azerty1"), 146);
    EXPECT_EQ(french.rank(u"liberté"), 11153);
    // Rank 0 means that the word is not in the list.
    EXPECT_EQ(french.rank(u"12"), 0); // shorter than 3 characters: dropped
    EXPECT_EQ(french.rank(u"status"), 28);           // "Status" lower-cased
    const auto& passwords = *StrengthData::rankedDictionaries()[1];
    EXPECT_EQ(passwords.rank(u"azerty1"), 16026);
    // A rank belongs to one list: "azerty1" is 146th in the French list but 16026th here.
    EXPECT_EQ(passwords.rank(u"azerty"), 286);
}

struct GraphShape {
    const char* name;
    int keys;
    int slotCount;
    double averageDegree;
};

TEST(StrengthDataTest, GraphsHaveTheirOrderKeyCountsAndAverageDegrees)
{
    const std::vector<GraphShape> expected = {
        {"azertyMac", 96, 6, 4.625},
        {"azertyPC", 93, 6, 4.67741935483871},
        {"qwerty", 94, 6, 4.595744680851064},
        {"dvorak", 94, 6, 4.595744680851064},
        {"keypad", 15, 8, 5.066666666666666},
        {"mac_keypad", 16, 8, 5.25},
    };
    const AdjacencyGraphList& graphs = StrengthData::adjacencyGraphs();
    ASSERT_EQ(graphs.size(), expected.size());
    for (std::size_t n = 0; n < expected.size(); ++n) {
        SCOPED_TRACE(expected[n].name);
        EXPECT_EQ(graphs[n]->name(), QString::fromLatin1(expected[n].name));
        EXPECT_EQ(graphs[n]->keyCount(), expected[n].keys);
        // The average is the number of filled slots divided by the number of keys: for azertyMac,
        // 444 / 96 = 4.625.
        EXPECT_DOUBLE_EQ(graphs[n]->averageDegree(), expected[n].averageDegree);
        for (auto it = graphs[n]->adjacency().cbegin(); it != graphs[n]->adjacency().cend(); ++it) {
            // Empty slots are kept as empty strings, so a key at the edge of the keyboard has as
            // many slots as one in the middle.
            EXPECT_EQ(it.value().size(), expected[n].slotCount);
        }
    }
    const AdjacencyGraphList& published = StrengthData::publishedAdjacencyGraphs();
    ASSERT_EQ(published.size(), 4u);
    EXPECT_EQ(published.front(), StrengthData::graph(u"qwerty"));
    // A lookup needs the full name: "azerty" is only the start of two graph names and gives null.
    EXPECT_EQ(StrengthData::graph(u"azerty"), nullptr);
}

TEST(StrengthDataTest, AzertyKeysSitWhereTheFrenchLayoutsPutThem)
{
    // Slots: left, upper left, upper right, right, lower right, lower left.
    using Slots = AdjacencyGraph::Slots;
    const auto mac = StrengthData::graph(u"azertyMac");
    const auto pc = StrengthData::graph(u"azertyPC");
    ASSERT_TRUE(mac && pc);
    // A slot holds the plain character of the neighbouring key, then its shifted one.
    EXPECT_EQ(*mac->neighbours(u'a'), (Slots{"", "&1", "é2", "zZ", "qQ", ""}));
    EXPECT_EQ(*mac->neighbours(u'1'), (Slots{"@#", "", "", "é2", "aA", ""}));
    // The mirror of the line above: "1" has "@#" on its left, so "@" has "&1" on its right.
    EXPECT_EQ(*mac->neighbours(u'@'), (Slots{"", "", "", "&1", "", ""}));
    EXPECT_EQ(*mac->neighbours(u'>'), (Slots{"", "", "qQ", "wW", "", ""}));
    EXPECT_EQ(*mac->neighbours(u'w'), (Slots{"<>", "qQ", "sS", "xX", "", ""}));
    EXPECT_EQ(*pc->neighbours(u'²'), (Slots{"", "", "", "&1", "", ""}));
    // A shifted character has its own entry, so "M" can be looked up directly.
    EXPECT_EQ(*pc->neighbours(u'M'), (Slots{"lL", "pP", "^¨", "ù%", "!§", ":/"}));
    EXPECT_EQ(pc->neighbours(u'`'), nullptr);
    EXPECT_EQ(pc->neighbours(u'*'), nullptr);
}

TEST(StrengthDataTest, TablesAreBuiltOnceWhateverTheThread)
{
    const RankedDictionaryList* seen[4] = {};
    std::vector<std::thread> threads;
    // Each thread writes to its own element, and the joins come before the reads, so no lock is
    // needed.
    for (auto& slot : seen) {
        threads.emplace_back([&slot] { slot = &StrengthData::rankedDictionaries(); });
    }
    for (auto& thread : threads) thread.join();
    for (const auto* list : seen) EXPECT_EQ(list, &StrengthData::rankedDictionaries());
}

}  // namespace
