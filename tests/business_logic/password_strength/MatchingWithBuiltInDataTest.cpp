// The matchers over the estimator's built-in word lists and keyboard graphs.
#include "business_logic/password_strength/Matching.h"
#include "business_logic/password_strength/StrengthData.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Pins what the matchers report for a few chosen passwords when they run on the shipped word lists
// and keyboard graphs. The omnimatch tests take their data from one shared context, while the
// others call a single matcher with just the lists or graph it needs. Results are then looked up
// by range and by list or graph name, so the expected ranks, ranges and turns are tied to that
// data and change along with it.
MatchingContext builtInContext()
{
    MatchingContext context;
    context.dictionaries = StrengthData::rankedDictionaries();
    context.graphs = StrengthData::adjacencyGraphs();
    context.l33tTable = Matching::defaultL33tTable();
    context.regexen = Matching::defaultRegexen();
    // Fixed instead of read from the clock, so matching cannot drift as the years pass.
    context.referenceYear = 2026;
    return context;
}

std::vector<PasswordMatch> withPattern(const std::vector<PasswordMatch>& matches, MatchPattern pattern)
{
    std::vector<PasswordMatch> found;
    std::copy_if(matches.begin(), matches.end(), std::back_inserter(found),
                 [&](const PasswordMatch& m) { return m.pattern == pattern; });
    return found;
}

// Returns the first hit, or null, as a pointer into the caller's vector, which must therefore
// outlive it and stay unmodified. The name is compared with both the graph and the dictionary, so
// one lookup serves spatial and dictionary matches.
const PasswordMatch* findMatch(const std::vector<PasswordMatch>& matches, int i, int j, const QString& where)
{
    const auto found = std::find_if(matches.begin(), matches.end(), [&](const PasswordMatch& m) {
        return m.i == i && m.j == j && (m.graph == where || m.dictionaryName == where);
    });
    return found == matches.end() ? nullptr : &*found;
}

} // namespace

TEST(MatchingWithBuiltInDataTest, AzertyIsAWalkOnBothFrenchKeyboardsAndPartlyOnQwerty)
{
    const auto matches = Matching::omnimatch(QStringLiteral("azerty"), builtInContext());
    const auto spatial = withPattern(matches, MatchPattern::spatial);
    // Three walks: the whole word on each French graph, and "erty" at 2 to 5 on qwerty, where z
    // and e are not neighbours.
    ASSERT_EQ(spatial.size(), 3u);
    for (const char* graph : {"azertyMac", "azertyPC"}) {
        const PasswordMatch* walk = findMatch(spatial, 0, 5, QString::fromLatin1(graph));
        ASSERT_NE(walk, nullptr) << graph;
        EXPECT_EQ(walk->turns, 1);
        EXPECT_EQ(walk->shiftedCount, 0);
    }
    const PasswordMatch* qwerty = findMatch(spatial, 2, 5, QStringLiteral("qwerty"));
    ASSERT_NE(qwerty, nullptr);
    EXPECT_EQ(qwerty->token, QStringLiteral("erty"));

    const PasswordMatch* common = findMatch(matches, 0, 5, QStringLiteral("passwords"));
    ASSERT_NE(common, nullptr);
    EXPECT_EQ(common->rank, 286);
}

TEST(MatchingWithBuiltInDataTest, AWordHeldByTwoListsMatchesOncePerList)
{
    const auto matches = Matching::dictionaryMatch(QStringLiteral("azerty1"), StrengthData::rankedDictionaries());
    std::vector<std::pair<QString, int>> whole;
    for (const auto& m : matches) {
        // Only matches over all seven characters are kept; a shorter word inside, such as
        // "azerty", is left out.
        if (m.i == 0 && m.j == 6) whole.emplace_back(m.dictionaryName, m.rank);
    }
    // Read from the list itself, so this rank follows the data, while 16026 is tied to the
    // passwords list. The French list has to come first, both here and in the order of the
    // matches.
    const int frenchRank = StrengthData::rankedDictionaries().front()->rank(u"azerty1");
    ASSERT_GT(frenchRank, 0);
    EXPECT_EQ(whole, (std::vector<std::pair<QString, int>>{{QStringLiteral("french_passwords_top20000"), frenchRank},
                                                            {QStringLiteral("passwords"), 16026}}));
}

TEST(MatchingWithBuiltInDataTest, DigitsOnTheFrenchKeyboardAreShifted)
{
    const auto graph = StrengthData::graph(u"azertyPC");
    ASSERT_NE(graph, nullptr);
    const auto matches = Matching::spatialMatchHelper(QStringLiteral("12345"), *graph);
    ASSERT_EQ(matches.size(), 1u);
    EXPECT_EQ(matches[0].i, 0);
    EXPECT_EQ(matches[0].j, 4);
    EXPECT_EQ(matches[0].turns, 1);
    EXPECT_EQ(matches[0].shiftedCount, 4); // the first key is never counted as shifted there

    // On qwerty a shifted first key counts.
    const auto qwerty = Matching::spatialMatchHelper(QStringLiteral("!@#$"), *StrengthData::graph(u"qwerty"));
    ASSERT_EQ(qwerty.size(), 1u);
    // All four characters count, the first included, whereas the five digits above gave four.
    EXPECT_EQ(qwerty[0].shiftedCount, 4);
}

TEST(MatchingWithBuiltInDataTest, SubstitutedCommonPassword)
{
    const auto matches = Matching::l33tMatch(QStringLiteral("p@ssw0rd"), StrengthData::rankedDictionaries(),
                                             Matching::defaultL33tTable());
    const PasswordMatch* whole = findMatch(matches, 0, 7, QStringLiteral("passwords"));
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->matchedWord, QStringLiteral("password"));
    EXPECT_EQ(whole->rank, 2);
    EXPECT_TRUE(whole->l33t);
    EXPECT_EQ(whole->sub, (L33tSubstitutionMap{{QChar(u'@'), QChar(u'a')}, {QChar(u'0'), QChar(u'o')}}));
    EXPECT_EQ(whole->subDisplay, QStringLiteral("@ -> a, 0 -> o"));

    const PasswordMatch* part = findMatch(matches, 0, 3, QStringLiteral("passwords"));
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->matchedWord, QStringLiteral("pass"));
    // Just the substitutions inside the part's own range are kept: the 0 stands at index 5, beyond
    // "p@ss".
    EXPECT_EQ(part->sub, (L33tSubstitutionMap{{QChar(u'@'), QChar(u'a')}}));
    EXPECT_EQ(part->subDisplay, QStringLiteral("@ -> a"));

    EXPECT_TRUE(Matching::l33tMatch(QStringLiteral("4"), StrengthData::rankedDictionaries(),
                                    Matching::defaultL33tTable())
                    .empty());
}

TEST(MatchingWithBuiltInDataTest, LongHostileTextsStayBounded)
{
    // Every substitute of the table, repeated: the most substitution maps.
    QString hostile;
    while (hostile.size() < 1000) hostile += QStringLiteral("4@8({[<3691!|70$5+7%2");
    const auto matches = Matching::omnimatch(hostile, builtInContext());
    // The end index is zero-based and inclusive, so staying below the limit means that no match
    // reaches past the first maxMatchedLength characters. The text is 48 copies of 21 characters,
    // 1008 in all.
    for (const auto& m : matches) EXPECT_LT(m.j, Matching::maxMatchedLength);
}
