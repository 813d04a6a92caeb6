/*
 * Runs the password matchers on hand-written passwords and compares the positions, tokens and
 * pattern-specific fields they report. Small helpers build the dictionaries, keyboard graphs and
 * substitution tables, and reduce matches to spans with both ends inclusive. Lookup tables and
 * text helpers come first, then the single matchers, and finally omnimatch, which takes all its
 * tables and the reference year from one MatchingContext. The l33t search is also checked on
 * random passwords against a slower search written here. Results are compared as ordered lists, so
 * a change in sorting or in the order of equal matches fails tests just as a missing match does.
 */
#include "business_logic/password_strength/Matching.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <random>
#include <utility>

namespace {

// The position of a word in the list becomes its rank, starting at 1, so reordering the words in a
// test changes the ranks it expects.
std::shared_ptr<const RankedDictionary> dictionary(const char* name, const QStringList& words)
{
    return std::make_shared<const RankedDictionary>(QString::fromUtf8(name), words);
}

// A keyboard graph from rows of labels laid out like a staggered keyboard:
// each row is shifted half a key to the right of the one above it.
// Slots: left, upper left, upper right, right, lower right, lower left.
std::shared_ptr<const AdjacencyGraph> keyboardGraph(const char* name, const std::vector<QStringList>& rows)
{
    // Any position outside the rows gives an empty label, which marks a slot without a key. The
    // keys at the border need no special handling that way.
    const auto at = [&](int row, int column) -> QString {
        if (row < 0 || row >= static_cast<int>(rows.size())) return {};
        // Checked against the length of that very row, so rows may differ in length.
        if (column < 0 || column >= rows[static_cast<std::size_t>(row)].size()) return {};
        return rows[static_cast<std::size_t>(row)][column];
    };
    QHash<QChar, AdjacencyGraph::Slots> adjacency;
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        for (int c = 0; c < rows[static_cast<std::size_t>(r)].size(); ++c) {
            // For "sS" (row 2, column 1) the slots are "aA", "wW", "eE", "dD", "xX" and "zZ".
            // Because of the half-key shift, the key with the same column number in the row above
            // is the upper left one, and in the row below the lower right one.
            const AdjacencyGraph::Slots keySlots{at(r, c - 1), at(r - 1, c),     at(r - 1, c + 1),
                                              at(r, c + 1), at(r + 1, c),     at(r + 1, c - 1)};
            // Both characters of a label get the same neighbours, so a chain of adjacent keys
            // survives a change between shifted and unshifted typing, as in "AsDf".
            for (const QChar key : rows[static_cast<std::size_t>(r)][c]) adjacency.insert(key, keySlots);
        }
    }
    return std::make_shared<const AdjacencyGraph>(QString::fromUtf8(name), adjacency);
}

// "qwerty"-like rows, enough for the tests.
const std::vector<QStringList> usRows{
    {"1!", "2@", "3#", "4$", "5%", "6^"},
    {"qQ", "wW", "eE", "rR", "tT", "yY"},
    {"aA", "sS", "dD", "fF", "gG", "hH"},
    {"zZ", "xX", "cC", "vV", "bB", "nN"},
};

// The part of a match that every matcher fills in. Positions are inclusive and count UTF-16 units,
// and the token is compared too, so a match with correct positions but wrongly cut text is
// noticed.
struct Span {
    int i;
    int j;
    QString token;

    friend bool operator==(const Span&, const Span&) = default;
};

// Found by GoogleTest through argument-dependent lookup, which lets a failed comparison print
// positions and tokens instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Span& span)
{
    return out << "(" << span.i << ", " << span.j << ", \"" << span.token.toStdString() << "\")";
}

// Keeps the order of the matches, so comparing the result also checks how they were sorted.
std::vector<Span> spans(const std::vector<PasswordMatch>& matches)
{
    std::vector<Span> result;
    for (const auto& m : matches) result.push_back({m.i, m.j, m.token});
    return result;
}

L33tSubstitutionMap subs(const QString& pairs)
{
    // "@a0o" -> {@ -> a, 0 -> o}
    L33tSubstitutionMap map;
    // Steps through the string two characters at a time, substitute first and letter second. The
    // condition k + 1 < size drops a lone last character instead of reading past the end. The
    // order of the pairs is kept and counts when maps are compared.
    for (qsizetype k = 0; k + 1 < pairs.size(); k += 2) map.push_back({pairs[k], pairs[k + 1]});
    return map;
}

// Both the order of the letters and the order of substitutes within a letter are kept, since the
// enumeration of substitution maps depends on them.
L33tTable table(const std::vector<std::pair<char, QString>>& entries)
{
    L33tTable result;
    for (const auto& [letter, substitutes] : entries) {
        L33tTableEntry entry{QChar(letter), {}};
        for (const QChar c : substitutes) entry.substitutes.append(c);
        result.push_back(entry);
    }
    return result;
}

} // namespace

// ---------------------------------------------------------------- tables

TEST(RankedDictionaryTest, RanksAreOneBasedAndARepeatedWordKeepsItsLaterPosition)
{
    // "alpha" stands at positions 1 and 3 and keeps 3. The repeat still uses up a position, so
    // "gamma" has rank 4 although only three different words are stored.
    const RankedDictionary words(QStringLiteral("words"), {"alpha", "beta", "alpha", "gamma"});
    EXPECT_EQ(words.rank(u"alpha"), 3);
    EXPECT_EQ(words.rank(u"beta"), 2);
    EXPECT_EQ(words.rank(u"gamma"), 4);
    // Rank 0 can mean "not in the list" because real ranks start at 1.
    EXPECT_EQ(words.rank(u"delta"), 0);
    EXPECT_EQ(words.rank(u""), 0);
    EXPECT_EQ(words.size(), 3);
    EXPECT_EQ(words.longestWordLength(), 5);

    const auto compact = RankedDictionary::fromCommaSeparated(QStringLiteral("compact"), u"one,two,liberté");
    EXPECT_EQ(compact->name(), QStringLiteral("compact"));
    EXPECT_EQ(compact->rank(u"liberté"), 3);
    // The commas separate entries and are not part of any, so the text between two words is not a
    // word itself.
    EXPECT_EQ(compact->rank(u"one,two"), 0);
    // Empty input gives no entries at all, not a single empty word.
    EXPECT_EQ(RankedDictionary::fromCommaSeparated(QStringLiteral("empty"), u"")->size(), 0);
}

TEST(AdjacencyGraphTest, CountsKeysAndAverageNonEmptySlots)
{
    QHash<QChar, AdjacencyGraph::Slots> adjacency;
    // Slots that are not listed stay empty and must not count towards the degree.
    adjacency.insert(QChar(u'a'), {QString(), QStringLiteral("bB")});
    adjacency.insert(QChar(u'b'), {QStringLiteral("a"), QString()});
    adjacency.insert(QChar(u'B'), {QStringLiteral("a"), QStringLiteral("c")});
    const AdjacencyGraph graph(QStringLiteral("tiny"), adjacency);
    EXPECT_EQ(graph.keyCount(), 3);
    // The filled slots number 1 for a, 1 for b and 2 for B, which makes 4 over 3 keys. A label
    // such as "bB" counts as one slot, not as two characters.
    EXPECT_DOUBLE_EQ(graph.averageDegree(), 4.0 / 3.0);
    // neighbours returns a pointer, and null is its answer for a character that is not a key of
    // the graph.
    ASSERT_NE(graph.neighbours(QChar(u'b')), nullptr);
    EXPECT_EQ(graph.neighbours(QChar(u'x')), nullptr);
}

TEST(MatchingTest, LowerCasingKeepsTheLength)
{
    // A matcher that searches the lowered text reports positions in the typed one, so each
    // character must keep its place. U+0130 would become two units in lower case and is left
    // alone. U+10400 is a surrogate pair whose lower case is also a pair, so it can be changed,
    // but only if both halves are read together.
    const std::vector<std::pair<QString, QString>> cases{
        {QStringLiteral("PassWORD"), QStringLiteral("password")},
        {QStringLiteral("ÉTÉ"), QStringLiteral("été")},
        {QString(QChar(0x0130)), QString(QChar(0x0130))}, // dotted capital I: kept, its lower case is two units
        {QString::fromUcs4(U"\U00010400x"), QString::fromUcs4(U"\U00010428x")},
        {QString(QChar(0xD801)) + QStringLiteral("A"), QString(QChar(0xD801)) + QStringLiteral("a")}, // lone surrogate kept
        {QString(), QString()},
    };
    for (const auto& [text, lower] : cases) {
        EXPECT_EQ(Matching::toLowerCase(text), lower) << text.toStdString();
        // Checked apart from the text, because this is the property that the matchers build on.
        EXPECT_EQ(Matching::toLowerCase(text).size(), text.size());
    }
}

TEST(MatchingTest, SortIsByStartThenEndAndStable)
{
    // The token stores the original index of each match. Entries 1 and 3 share the span 0 to 4, so
    // only a stable sort is certain to leave "1" before "3".
    std::vector<PasswordMatch> matches(4);
    const int positions[4][2] = {{2, 3}, {0, 4}, {0, 1}, {0, 4}};
    for (int n = 0; n < 4; ++n) {
        matches[static_cast<std::size_t>(n)].i = positions[n][0];
        matches[static_cast<std::size_t>(n)].j = positions[n][1];
        matches[static_cast<std::size_t>(n)].token = QString::number(n);
    }
    sortMatches(matches);
    EXPECT_EQ(spans(matches), (std::vector<Span>{{0, 1, "2"}, {0, 4, "1"}, {0, 4, "3"}, {2, 3, "0"}}));
}

TEST(MatchingTest, FieldsCanBeReadByName)
{
    PasswordMatch match;
    match.pattern = MatchPattern::dictionary;
    match.matchedWord = QStringLiteral("password");
    match.shiftedCount = 3;
    match.sub = subs(QStringLiteral("@a"));
    // The names accepted by field use underscores and differ from the C++ members: "matched_word"
    // is known, while "matchedWord" below gives no value.
    EXPECT_EQ(match.field(QStringLiteral("pattern"))->toString(), QStringLiteral("dictionary"));
    EXPECT_EQ(match.field(QStringLiteral("matched_word"))->toString(), QStringLiteral("password"));
    EXPECT_EQ(match.field(QStringLiteral("shifted_count"))->toInt(), 3);
    // The substitutions are exposed as a map from the typed character to the letter it stands for.
    EXPECT_EQ(match.field(QStringLiteral("sub"))->toMap().value(QStringLiteral("@")).toString(), QStringLiteral("a"));
    // An empty optional separates "not estimated" from an estimate whose value happens to be low.
    EXPECT_FALSE(match.field(QStringLiteral("guesses")).has_value()); // not estimated yet
    EXPECT_FALSE(match.field(QStringLiteral("matchedWord")).has_value());
    EXPECT_FALSE(match.field(QStringLiteral("unknown")).has_value());
}

// ---------------------------------------------------------------- dictionary

TEST(MatchingTest, DictionaryMatchFindsEveryWordOfEveryDictionary)
{
    // "board" is in both lists, at rank 3 in the first and rank 6 in the second. It has to be
    // reported once for each, in the order of the dictionaries.
    const RankedDictionaryList dictionaries{
        dictionary("d1", {"motherboard", "mother", "board", "abcd", "cdef"}),
        dictionary("d2", {"z", "8", "99", "$", "asdf1234&*", "board"}),
    };
    struct Case {
        QString password;
        std::vector<Span> spans;
        QStringList words;
        QStringList dictionaries;
        std::vector<int> ranks;
    };
    // Overlapping words are all kept: "motherboard" gives the whole word and both of its halves.
    // Sorting by start and then end puts "mother" ahead of "motherboard".
    const std::vector<Case> cases{
        {"motherboard", {{0, 5, "mother"}, {0, 10, "motherboard"}, {6, 10, "board"}, {6, 10, "board"}},
         {"mother", "motherboard", "board", "board"}, {"d1", "d1", "d1", "d2"}, {2, 1, 3, 6}},
        {"abcdef", {{0, 3, "abcd"}, {2, 5, "cdef"}}, {"abcd", "cdef"}, {"d1", "d1"}, {4, 5}},
        // The token keeps the typed case, the matched word is the entry.
        {"BoaRdZ", {{0, 4, "BoaRd"}, {0, 4, "BoaRd"}, {5, 5, "Z"}}, {"board", "board", "z"}, {"d1", "d2", "d2"},
         {3, 6, 1}},
        {"q99$asdf1234&*x", {{1, 2, "99"}, {3, 3, "$"}, {4, 13, "asdf1234&*"}}, {"99", "$", "asdf1234&*"},
         {"d2", "d2", "d2"}, {3, 4, 5}},
        {"", {}, {}, {}, {}},
        {"xyw", {}, {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password.toStdString());
        const auto matches = Matching::dictionaryMatch(c.password, dictionaries);
        // Has to be an ASSERT, since the loop below uses the index of a match to read the expected
        // lists.
        ASSERT_EQ(spans(matches), c.spans);
        for (std::size_t n = 0; n < matches.size(); ++n) {
            EXPECT_EQ(matches[n].pattern, MatchPattern::dictionary);
            EXPECT_EQ(matches[n].matchedWord, c.words[static_cast<qsizetype>(n)]);
            EXPECT_EQ(matches[n].dictionaryName, c.dictionaries[static_cast<qsizetype>(n)]);
            EXPECT_EQ(matches[n].rank, c.ranks[n]);
            EXPECT_FALSE(matches[n].reversed);
            EXPECT_FALSE(matches[n].l33t);
        }
    }
}

TEST(MatchingTest, ReverseDictionaryMatchMapsPositionsBack)
{
    const RankedDictionaryList dictionaries{dictionary("d1", {"123", "321", "456", "654"})};
    // Reversed, the password reads "9876543210", where "654" covers 3 to 5 and "321" covers 6 to
    // 8. Mapping back takes 9 minus each position and swaps the ends, so "321" becomes 1 to 3.
    // This also turns the order of the two matches round, so they have to be sorted again
    // afterwards.
    const auto matches = Matching::reverseDictionaryMatch(QStringLiteral("0123456789"), dictionaries);
    ASSERT_EQ(spans(matches), (std::vector<Span>{{1, 3, "123"}, {4, 6, "456"}}));
    EXPECT_EQ(matches[0].matchedWord, QStringLiteral("321"));
    EXPECT_EQ(matches[0].rank, 2);
    EXPECT_EQ(matches[1].matchedWord, QStringLiteral("654"));
    EXPECT_EQ(matches[1].rank, 4);
    for (const auto& m : matches) EXPECT_TRUE(m.reversed);

    // Typed case is kept in the token.
    const auto mixed = Matching::reverseDictionaryMatch(QStringLiteral("xDROWssap"),
                                                        {dictionary("passwords", {"password"})});
    // The reversed text is "passWORDx", with the word at 0 to 7; in a password of 9 characters
    // that maps back to 1 to 8.
    ASSERT_EQ(spans(mixed), (std::vector<Span>{{1, 8, "DROWssap"}}));
    EXPECT_EQ(mixed[0].matchedWord, QStringLiteral("password"));
}

// ---------------------------------------------------------------- l33t

TEST(MatchingTest, RelevantL33tSubtableKeepsTheSubstitutesFound)
{
    // The subtable limits the enumeration to substitutes that occur in the password. Letters left
    // without any are dropped entirely, as g is in the last case.
    const L33tTable full = table({{'a', "4@"}, {'c', "({[<"}, {'g', "69"}, {'o', "0"}});
    EXPECT_TRUE(Matching::relevantL33tSubtable(QStringLiteral("abcdefghijklmnopqrstuvwxyz"), full).empty());
    EXPECT_TRUE(Matching::relevantL33tSubtable(QString(), full).empty());
    EXPECT_EQ(Matching::relevantL33tSubtable(QStringLiteral("4"), full), table({{'a', "4"}}));
    // The substitutes come back in the order of the table, "4@", and not in the order typed.
    EXPECT_EQ(Matching::relevantL33tSubtable(QStringLiteral("@4"), full), table({{'a', "4@"}}));
    EXPECT_EQ(Matching::relevantL33tSubtable(QStringLiteral("{4<0(x"), full),
              table({{'a', "4"}, {'c', "({<"}, {'o', "0"}}));
}

TEST(MatchingTest, EnumerateL33tSubsForksOnSharedSubstitutes)
{
    struct Case {
        L33tTable table;
        std::vector<L33tSubstitutionMap> maps;
    };
    // Each map holds at most one substitute per letter, so a with two substitutes and c with one
    // give 2 x 1 = 2 maps. A substitute shared by two letters can have just one meaning within a
    // map, so "1" for i or l splits into separate maps. An empty table gives one empty map rather
    // than no map, which callers have to allow for.
    const std::vector<Case> cases{
        {{}, {{}}},
        {table({{'a', "@"}}), {subs("@a")}},
        {table({{'a', "@4"}}), {subs("@a"), subs("4a")}},
        {table({{'a', "@4"}, {'c', "("}}), {subs("@a(c"), subs("4a(c")}},
        {table({{'i', "1"}, {'l', "1"}}), {subs("1i"), subs("1l")}},
        {table({{'i', "1!"}, {'l', "1"}}), {subs("1i"), subs("1l"), subs("!i1l")}},
        {table({{'i', "1|"}, {'l', "1|"}}),
         {subs("1i"), subs("1l"), subs("|i1l"), subs("1i|l"), subs("|i"), subs("|l")}},
        // Lists equal to an earlier one are dropped.
        {table({{'a', "1"}, {'b', "1"}, {'c', "1"}}), {subs("1a"), subs("1c"), subs("1b")}},
    };
    for (const auto& c : cases) EXPECT_EQ(Matching::enumerateL33tSubs(c.table), c.maps);

    // The count is bounded: the first maps are kept.
    const auto bounded = Matching::enumerateL33tSubs(table({{'a', "@4"}, {'c', "({[<"}}), 3);
    // The full table would give 2 x 4 = 8 maps. The first letter varies fastest, so a limit of 3
    // keeps both readings of a with "(" and then the first one with "{".
    EXPECT_EQ(bounded, (std::vector<L33tSubstitutionMap>{subs("@a(c"), subs("4a(c"), subs("@a{c")}));
    // The default table never reaches the bound.
    EXPECT_EQ(Matching::enumerateL33tSubs(Matching::defaultL33tTable()).size(), 736u);
}

TEST(MatchingTest, TranslateReplacesOnlyTheMapsSubstitutes)
{
    // "!" has no pair in the map and stays. Each replacement is one character for one, so
    // positions in the translated text hold for the typed text as well.
    EXPECT_EQ(Matching::translate(u"p@ssw0rd!", subs("@a0o")), QStringLiteral("passwo rd!").remove(u' '));
    EXPECT_EQ(Matching::translate(u"", subs("@a")), QString());
    EXPECT_EQ(Matching::translate(u"abc", {}), QStringLiteral("abc"));
}

TEST(MatchingTest, L33tMatchUndoesSubstitutions)
{
    // The one-letter word "a" is there for the password "4": the dictionary does hold its reading,
    // so the missing match is due to the rule on single characters.
    const RankedDictionaryList dictionaries{
        dictionary("words", {"aac", "password", "paassword", "asdf0", "pass"}),
        dictionary("words2", {"cgo", "love", "a"}),
    };
    // i and l share "1", so any password containing "1" is searched under two maps.
    const L33tTable l33t = table({{'a', "4@"}, {'c', "({[<"}, {'g', "69"}, {'i', "1"}, {'l', "1"}, {'o', "0"}});
    struct Expected {
        Span span;
        const char* word;
        const char* dictionary;
        L33tSubstitutionMap sub;
        const char* display;
    };
    struct Case {
        QString password;
        std::vector<Expected> matches;
    };
    // "p4ss1" shows how duplicates arise: its maps are 4 as a with 1 as i, and 4 as a with 1 as l.
    // Both read "pass" at 0 to 3, and the pair for "1" is then dropped because it lies outside the
    // token, which leaves two equal matches.
    const std::vector<Case> cases{
        {"", {}},
        {"password", {}}, // nothing substituted
        {"p4ssword",
         {{{0, 3, "p4ss"}, "pass", "words", subs("4a"), "4 -> a"},
          {{0, 7, "p4ssword"}, "password", "words", subs("4a"), "4 -> a"}}},
        // A match over part of the password keeps only the pairs used in it.
        {"p@ssw0rd",
         {{{0, 3, "p@ss"}, "pass", "words", subs("@a"), "@ -> a"},
          {{0, 7, "p@ssw0rd"}, "password", "words", subs("@a0o"), "@ -> a, 0 -> o"}}},
        {"xP@SSW0RDx",
         {{{1, 4, "P@SS"}, "pass", "words", subs("@a"), "@ -> a"},
          {{1, 8, "P@SSW0RD"}, "password", "words", subs("@a0o"), "@ -> a, 0 -> o"}}},
        {"{60", {{{0, 2, "{60"}, "cgo", "words2", subs("{c6g0o"), "{ -> c, 6 -> g, 0 -> o"}}},
        // "1" stands for "i" or "l": only the reading that makes a word matches.
        {"1ove", {{{0, 3, "1ove"}, "love", "words2", subs("1l"), "1 -> l"}}},
        // A single substituted character is never reported ("4" alone reads "a").
        {"4", {}},
        // The same word once per substitution map that produces it.
        {"p4ss1",
         {{{0, 3, "p4ss"}, "pass", "words", subs("4a"), "4 -> a"},
          {{0, 3, "p4ss"}, "pass", "words", subs("4a"), "4 -> a"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password.toStdString());
        const auto matches = Matching::l33tMatch(c.password, dictionaries, l33t);
        ASSERT_EQ(matches.size(), c.matches.size());
        for (std::size_t n = 0; n < matches.size(); ++n) {
            const auto& m = matches[n];
            const auto& e = c.matches[n];
            EXPECT_EQ(m.pattern, MatchPattern::dictionary);
            EXPECT_EQ((Span{m.i, m.j, m.token}), e.span);
            EXPECT_EQ(m.matchedWord, QString::fromUtf8(e.word));
            EXPECT_EQ(m.dictionaryName, QString::fromUtf8(e.dictionary));
            // Compared with the pairs in order, which is also the order in which the display text
            // lists them.
            EXPECT_EQ(m.sub, e.sub);
            EXPECT_EQ(m.subDisplay, QString::fromUtf8(e.display));
            EXPECT_TRUE(m.l33t);
            EXPECT_FALSE(m.reversed);
        }
    }
}

TEST(MatchingTest, L33tMatchRankIsTheWordsRank)
{
    const RankedDictionaryList dictionaries{dictionary("passwords", {"123456", "password"})};
    const auto matches = Matching::l33tMatch(QStringLiteral("p@ssw0rd"), dictionaries, Matching::defaultL33tTable());
    // A word is reported once per map that produces it, so a single match also means that the
    // default table gives no second reading of this password.
    ASSERT_EQ(matches.size(), 1u);
    // The rank is that of the entry "password", second in the list; the typed spelling does not
    // change it.
    EXPECT_EQ(matches[0].rank, 2);
}

namespace {

// The l33t search done literally: every substitution map in turn, a dictionary
// search over the password read through it.
std::vector<PasswordMatch> l33tMatchMapByMap(const QString& password, const RankedDictionaryList& dictionaries,
                                             const L33tTable& l33t)
{
    std::vector<PasswordMatch> matches;
    // The search goes map by map, so its cost grows with the number of maps. That is acceptable
    // for a reference whose value lies in being easy to follow.
    for (const auto& map : Matching::enumerateL33tSubs(Matching::relevantL33tSubtable(password, l33t))) {
        // A password without any substitute gives the single empty map, under which the search
        // would be the plain dictionary search.
        if (map.empty()) break;
        for (auto& match : Matching::dictionaryMatch(Matching::translate(password, map), dictionaries)) {
            // Translation keeps the length, so the positions found in the translated text can cut
            // the token out of the typed one.
            const QString token = password.mid(match.i, match.j - match.i + 1);
            // If the lowered token already equals the word, no substitution was needed inside it
            // and the plain dictionary search covers it. Single characters are left out as well.
            if (Matching::toLowerCase(token) == match.matchedWord || token.size() == 1) continue;
            QStringList display;
            for (const auto& pair : map) {
                // Keeps only pairs whose substitute occurs in the token, since the map may also
                // hold pairs used elsewhere in the password.
                if (!token.contains(pair.substitute)) continue;
                match.sub.push_back(pair);
                display.append(QString(pair.substitute) + QStringLiteral(" -> ") + pair.letter);
            }
            match.token = token;
            match.l33t = true;
            match.subDisplay = display.join(QStringLiteral(", "));
            matches.push_back(std::move(match));
        }
    }
    // Matches are gathered in map order, and the stable sort keeps that order among equal spans.
    // The tested search has to reproduce it, because the comparison goes index by index.
    sortMatches(matches);
    return matches;
}

} // namespace

TEST(MatchingTest, L33tMatchAgreesWithASearchMapByMap)
{
    // "tilt" is in both lists, so the order of dictionaries within one span is compared too. Words
    // such as "ill", "lilt" and "still" combine i, l and t, so their disguised forms can be read
    // in several ways.
    const RankedDictionaryList dictionaries{
        dictionary("words", {"pass", "password", "ill", "tilt", "lit", "glass", "eat", "gig", "cost", "toast", "at"}),
        dictionary("more", {"it", "tilt", "sit", "bob", "zig", "tee", "lilt", "still", "oil", "soil", "tall"}),
    };
    const QString alphabet = QStringLiteral("aAilLtsoegbzpw4@1!|7$5+0369828%(");
    // A fixed seed gives the same passwords on every run, so a failure can be repeated. The
    // numbers are reduced with % rather than by a standard distribution, whose results may differ
    // between libraries.
    std::mt19937 random(20240611u);
    int withMatches = 0;
    for (int round = 0; round < 2000; ++round) {
        QString password;
        // Gives lengths from 1 to 12; an empty password does not occur here.
        const int length = 1 + static_cast<int>(random() % 12);
        for (int k = 0; k < length; ++k) password.append(alphabet[static_cast<qsizetype>(random() % alphabet.size())]);
        SCOPED_TRACE(password.toStdString());
        const auto expected = l33tMatchMapByMap(password, dictionaries, Matching::defaultL33tTable());
        const auto actual = Matching::l33tMatch(password, dictionaries, Matching::defaultL33tTable());
        // Stops at a different count, because the loop below reads both lists with the same index.
        ASSERT_EQ(actual.size(), expected.size());
        if (!expected.empty()) ++withMatches;
        for (std::size_t n = 0; n < actual.size(); ++n) {
            EXPECT_EQ((Span{actual[n].i, actual[n].j, actual[n].token}),
                      (Span{expected[n].i, expected[n].j, expected[n].token}));
            EXPECT_EQ(actual[n].matchedWord, expected[n].matchedWord);
            EXPECT_EQ(actual[n].rank, expected[n].rank);
            EXPECT_EQ(actual[n].dictionaryName, expected[n].dictionaryName);
            EXPECT_EQ(actual[n].sub, expected[n].sub);
            EXPECT_EQ(actual[n].subDisplay, expected[n].subDisplay);
            EXPECT_TRUE(actual[n].l33t);
        }
    }
    // Without this check the test would also pass if both searches found nothing in nearly all of
    // the 2,000 passwords.
    EXPECT_GT(withMatches, 200); // the comparison saw real work
}

// ---------------------------------------------------------------- spatial

TEST(MatchingTest, SpatialMatchFollowsAdjacentKeys)
{
    const auto us = keyboardGraph("qwerty", usRows);
    // The keys are identical, so any difference between the two results must come from the name of
    // the graph.
    const auto other = keyboardGraph("azertyPC", usRows); // same keys, a layout that is not US
    struct Case {
        QString password;
        std::vector<Span> spans;
        std::vector<int> turns;
        std::vector<int> shiftedOnUs;
        std::vector<int> shiftedOnOther;
    };
    // A turn is counted whenever the direction changes, and the first step counts as one, so "asd"
    // has 1. "qwaszx" goes right, lower left, right, lower left, right, which makes 5. "asdr5"
    // continues from r to the upper right, as it did from d to r, and so has one turn fewer than
    // "asdr4". In "!@#$" all four keys are shifted, but the second graph leaves out the first and
    // reports 3.
    const std::vector<Case> cases{
        {"", {}, {}, {}, {}},
        {"as", {}, {}, {}, {}}, // two keys are not a pattern
        {"asd", {{0, 2, "asd"}}, {1}, {0}, {0}},
        {"fdsa", {{0, 3, "fdsa"}}, {1}, {0}, {0}},
        {"asdfdsa", {{0, 6, "asdfdsa"}}, {2}, {0}, {0}},
        // Right, upper right, upper left: three turns.
        {"asdr4", {{0, 4, "asdr4"}}, {3}, {0}, {0}},
        {"asdr5", {{0, 4, "asdr5"}}, {2}, {0}, {0}},
        // A shifted first key counts only on the US layouts.
        {"AsDf", {{0, 3, "AsDf"}}, {1}, {2}, {1}},
        {"!@#$", {{0, 3, "!@#$"}}, {1}, {4}, {3}},
        // Keys that are not in the graph end the chain.
        {"xqwe.zxcvé", {{1, 3, "qwe"}, {5, 8, "zxcv"}}, {1, 1}, {0, 0}, {0, 0}},
        {"qwaszx", {{0, 5, "qwaszx"}}, {5}, {0}, {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password.toStdString());
        // Both graphs must find the same spans and turns; only the shift counts may differ.
        for (const auto& graph : {us, other}) {
            const auto matches = Matching::spatialMatchHelper(c.password, *graph);
            ASSERT_EQ(spans(matches), c.spans);
            for (std::size_t n = 0; n < matches.size(); ++n) {
                EXPECT_EQ(matches[n].pattern, MatchPattern::spatial);
                EXPECT_EQ(matches[n].graph, graph->name());
                EXPECT_EQ(matches[n].turns, c.turns[n]);
                // Compares the pointers, which tells the two graphs apart although their keys are
                // equal.
                EXPECT_EQ(matches[n].shiftedCount, graph == us ? c.shiftedOnUs[n] : c.shiftedOnOther[n]);
            }
        }
    }

    // Every graph in order, then sorted by position.
    const auto all = Matching::spatialMatch(QStringLiteral("zxcv qwe"), {us, other});
    // The space is not a key of the graph and splits the chain. Equal spans stay in the order in
    // which the graphs were passed.
    ASSERT_EQ(spans(all), (std::vector<Span>{{0, 3, "zxcv"}, {0, 3, "zxcv"}, {5, 7, "qwe"}, {5, 7, "qwe"}}));
    EXPECT_EQ(all[0].graph, QStringLiteral("qwerty"));
    EXPECT_EQ(all[1].graph, QStringLiteral("azertyPC"));
}

// ---------------------------------------------------------------- repeat

TEST(MatchingTest, RepeatMatchFindsRepeatedUnits)
{
    struct Case {
        QString password;
        std::vector<Span> spans;
        QStringList units;
        std::vector<int> counts;
    };
    // Matches do not overlap: after one ends, the search goes on behind it, so "yy" is found at 13
    // once the run ending at 12 is taken. Although "aabaab" starts with the repeat "aa", the
    // longer repeat over all six characters wins, with "aab" as its unit.
    const std::vector<Case> cases{
        {"", {}, {}, {}},
        {"a", {}, {}, {}},
        {"abc", {}, {}, {}},
        {"aa", {{0, 1, "aa"}}, {"a"}, {2}},
        {"aaa", {{0, 2, "aaa"}}, {"a"}, {3}},
        // The unit repeated most: "a" seven times rather than "aaa" twice.
        {"aaaaaaa", {{0, 6, "aaaaaaa"}}, {"a"}, {7}},
        {"abcabcabc", {{0, 8, "abcabcabc"}}, {"abc"}, {3}},
        // Longer greedy repeat: the unit is the shortest that makes it up.
        {"aabaab", {{0, 5, "aabaab"}}, {"aab"}, {2}},
        {"abababab", {{0, 7, "abababab"}}, {"ab"}, {4}},
        {"xaabaabaabaabyy", {{1, 12, "aabaabaabaab"}, {13, 14, "yy"}}, {"aab", "y"}, {4, 2}},
        {"12&&&&xyzxyz", {{2, 5, "&&&&"}, {6, 11, "xyzxyz"}}, {"&", "xyz"}, {4, 2}},
        // A unit never spans a line end.
        {"a\na\n", {}, {}, {}},
        {"\n\n\n", {}, {}, {}},
        {"ab\nab\n", {}, {}, {}},
    };
    // Left at its defaults, with no dictionaries and no search for the unit: finding repeats must
    // not depend on either.
    MatchingContext context;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password.toStdString());
        const auto matches = Matching::repeatMatch(c.password, context);
        ASSERT_EQ(spans(matches), c.spans);
        for (std::size_t n = 0; n < matches.size(); ++n) {
            EXPECT_EQ(matches[n].pattern, MatchPattern::repeat);
            EXPECT_EQ(matches[n].baseToken, c.units[static_cast<qsizetype>(n)]);
            EXPECT_EQ(matches[n].repeatCount, c.counts[n]);
        }
    }
}

TEST(MatchingTest, RepeatMatchScoresTheUnitThroughTheSearch)
{
    MatchingContext context;
    context.dictionaries = {dictionary("words", {"cat"})};
    QStringList units;
    // Stands in for the scoring of the unit. It records which units are asked for and hands the
    // matches it receives back as the sequence, so both directions of the exchange can be checked.
    context.baseSequenceSearch = [&](const QString& unit, std::vector<PasswordMatch> unitMatches) {
        units.append(unit);
        BaseSequence base;
        // An arbitrary value that only has to turn up unchanged in baseGuesses.
        base.guesses = 42;
        base.sequence = std::move(unitMatches);
        return base;
    };
    const auto matches = Matching::repeatMatch(QStringLiteral("catcatcat"), context);
    ASSERT_EQ(matches.size(), 1u);
    // The unit is scored once, not once for each of its three occurrences.
    EXPECT_EQ(units, QStringList{"cat"});
    EXPECT_EQ(matches[0].baseGuesses, 42);
    // The unit's own matches (omnimatch of the unit) reach the search.
    ASSERT_EQ(matches[0].baseMatches.size(), 1u);
    // Shows that the unit was matched on its own with the dictionaries of the context, and that
    // those matches end up in the result.
    EXPECT_EQ(matches[0].baseMatches[0].matchedWord, QStringLiteral("cat"));
}

// ---------------------------------------------------------------- sequence

TEST(MatchingTest, SequenceMatchFindsRunsOfEqualSteps)
{
    struct Expected {
        Span span;
        const char* name;
        int space;
        bool ascending;
    };
    struct Case {
        QString password;
        std::vector<Expected> matches;
    };
    // The steps between neighbouring characters must be equal and between 1 and 5 in size: "afk"
    // has two steps of 5 and counts, "agm" has steps of 6 and does not. Two characters are enough
    // only for a step of 1, so "db" inside "abcdb975zy" is not reported. "XYZ[" continues by code
    // point past Z, which moves it from "upper" to "unicode".
    const std::vector<Case> cases{
        {"", {}},
        {"a", {}},
        {"ab", {{{0, 1, "ab"}, "lower", 26, true}}},
        {"1", {}},
        {"13", {}}, // two characters need a step of one
        {"135", {{{0, 2, "135"}, "digits", 10, true}}},
        {"aaa", {}}, // no step
        {"agm", {}}, // steps above five
        {"afk", {{{0, 2, "afk"}, "lower", 26, true}}},
        {"ZYX", {{{0, 2, "ZYX"}, "upper", 26, false}}},
        {"7531", {{{0, 3, "7531"}, "digits", 10, false}}},
        {QString::fromUtf8("αβγ"), {{{0, 2, QString::fromUtf8("αβγ")}, "unicode", 26, true}}},
        {"XYZ[", {{{0, 3, "XYZ["}, "unicode", 26, true}}},
        // a, b, c, d, then b, then 9, 7, 5, then z, y.
        {"abcdb975zy",
         {{{0, 3, "abcd"}, "lower", 26, true},
          {{5, 7, "975"}, "digits", 10, false},
          {{8, 9, "zy"}, "lower", 26, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password.toStdString());
        const auto matches = Matching::sequenceMatch(c.password);
        ASSERT_EQ(matches.size(), c.matches.size());
        for (std::size_t n = 0; n < matches.size(); ++n) {
            EXPECT_EQ(matches[n].pattern, MatchPattern::sequence);
            EXPECT_EQ((Span{matches[n].i, matches[n].j, matches[n].token}), c.matches[n].span);
            EXPECT_EQ(matches[n].sequenceName, QString::fromUtf8(c.matches[n].name));
            EXPECT_EQ(matches[n].sequenceSpace, c.matches[n].space);
            EXPECT_EQ(matches[n].ascending, c.matches[n].ascending);
        }
    }
}

// ---------------------------------------------------------------- regex

TEST(MatchingTest, RegexMatchFindsRecentYears)
{
    struct Case {
        QString password;
        std::vector<Span> spans;
    };
    // Neighbouring years are found separately, the second search starting where the first match
    // ended. "1899" and "2020" lie outside the accepted years, while 1922 and 2017 lie within.
    const std::vector<Case> cases{
        {"", {}},
        {"1922", {{0, 3, "1922"}}},
        {"x2017x", {{1, 4, "2017"}}},
        {"2020", {}},
        {"1899", {}},
        {"19992000", {{0, 3, "1999"}, {4, 7, "2000"}}},
        {"199", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password.toStdString());
        const auto matches = Matching::regexMatch(c.password, Matching::defaultRegexen());
        ASSERT_EQ(spans(matches), c.spans);
        for (const auto& m : matches) {
            EXPECT_EQ(m.pattern, MatchPattern::regex);
            EXPECT_EQ(m.regexName, QStringLiteral("recent_year"));
            // The text captured by the expression must be the same as the token cut out by
            // position.
            EXPECT_EQ(m.regexMatch, m.token);
        }
    }
    // Text that is not valid UTF-16 is still searched.
    const QString broken = QString(QChar(0xDC00)) + QStringLiteral("1999") + QChar(0xD800);
    // The lone surrogate in front takes up one UTF-16 unit, so the year starts at 1. The one
    // behind must not stop the search either.
    EXPECT_EQ(spans(Matching::regexMatch(broken, Matching::defaultRegexen())), (std::vector<Span>{{1, 4, "1999"}}));
}

// ---------------------------------------------------------------- date

TEST(MatchingTest, MapIntsToDayMonthAndYear)
{
    // The first number is tried as the day, so 1 and 2 give 1 February. The order is swapped only
    // if that fails: 2 and 13 cannot be day 2 of month 13 and become 13 February.
    EXPECT_EQ(Matching::mapIntsToDm(1, 2), (DayMonth{1, 2}));
    EXPECT_EQ(Matching::mapIntsToDm(13, 2), (DayMonth{13, 2}));
    EXPECT_EQ(Matching::mapIntsToDm(2, 13), (DayMonth{13, 2}));
    EXPECT_EQ(Matching::mapIntsToDm(13, 13), std::nullopt);
    EXPECT_EQ(Matching::mapIntsToDm(0, 5), std::nullopt);
    EXPECT_EQ(Matching::mapIntsToDm(32, 1), std::nullopt);

    struct Case {
        // The three numbers in the order in which they stand in the password. The year may be
        // first or last but not in the middle.
        int a, b, c;
        std::optional<DayMonthYear> date;
    };
    // Without a four-digit year the last number is tried as the year before the first: 1, 13, 13
    // gives 13 January 2013. For 99, 1, 1 that attempt fails because 99 is no day, and the first
    // number becomes 1999. Two-digit years up to 50 fall in the 2000s and those from 51 in the
    // 1900s.
    const std::vector<Case> cases{
        {1, 1, 1999, DayMonthYear{1, 1, 1999}},
        {31, 12, 1999, DayMonthYear{31, 12, 1999}},
        {12, 31, 1999, DayMonthYear{31, 12, 1999}},
        {1999, 12, 31, DayMonthYear{31, 12, 1999}},
        {1999, 31, 12, DayMonthYear{31, 12, 1999}},
        {99, 1, 1, DayMonthYear{1, 1, 1999}},
        {1, 1, 50, DayMonthYear{1, 1, 2050}},
        {1, 1, 51, DayMonthYear{1, 1, 1951}},
        {1, 1, 0, DayMonthYear{1, 1, 2000}},
        {11, 15, 4, DayMonthYear{15, 11, 2004}},
        {1, 32, 1999, std::nullopt},  // middle above 31
        {1, 0, 1999, std::nullopt},   // middle below 1
        {1, 1, 999, std::nullopt},    // between 99 and 1000
        {1, 1, 2051, std::nullopt},   // above 2050
        {32, 1, 33, std::nullopt},    // two above 31
        {13, 13, 13, std::nullopt},   // all above 12
        {0, 1, 0, std::nullopt},      // two below 1
        // A four-digit year whose other numbers are no day and month: the other split is not tried.
        {1999, 13, 13, std::nullopt},
        {1, 13, 13, DayMonthYear{13, 1, 2013}},
    };
    for (const auto& c : cases) {
        // The numbers are printed with a failure, since the cases carry no name.
        EXPECT_EQ(Matching::mapIntsToDmy(c.a, c.b, c.c), c.date) << c.a << " " << c.b << " " << c.c;
    }
}

TEST(MatchingTest, DateMatchReadsDatesWithAndWithoutSeparators)
{
    struct Expected {
        Span span;
        const char* separator;
        int year, month, day;
    };
    struct Case {
        QString password;
        std::vector<Expected> matches;
    };
    // A date lying within another is dropped, but overlapping ones are kept. In "13/13/13" the
    // whole text has no valid month. "13/13/1" reads as 2013 with day 13 and month 1, "3/13/13" as
    // 2013 with day 13 and month 3, and neither contains the other.
    const std::vector<Case> cases{
        {"", {}},
        {"123", {}},
        // The year nearest to the reference year wins over 1 January 1504.
        {"111504", {{{0, 5, "111504"}, "", 2004, 11, 15}}},
        {"19992512", {{{0, 7, "19992512"}, "", 1999, 12, 25}}},
        {"19991225", {{{0, 7, "19991225"}, "", 1999, 12, 25}}},
        {"991225", {{{0, 5, "991225"}, "", 1999, 12, 25}}},
        {"1/1/91", {{{0, 5, "1/1/91"}, "/", 1991, 1, 1}}},
        {"x13.12.1991y", {{{1, 10, "13.12.1991"}, ".", 1991, 12, 13}}},
        {"1 2 1987", {{{0, 7, "1 2 1987"}, " ", 1987, 2, 1}}},
        // Year first, then day 6 and month 4; the dates inside it are dropped.
        {"2015_06_04", {{{0, 9, "2015_06_04"}, "_", 2015, 4, 6}}},
        {"1\\2\\93", {{{0, 5, "1\\2\\93"}, "\\", 1993, 2, 1}}},
        {"1/1-91", {}},       // two different separators
        {"1/123/91", {}},     // the middle number has at most two digits
        // No date over the whole text, but one inside it.
        {"13/13/13", {{{0, 6, "13/13/1"}, "/", 2013, 1, 13}, {{1, 7, "3/13/13"}, "/", 2013, 3, 13}}},
        {"1/1/91ab", {{{0, 5, "1/1/91"}, "/", 1991, 1, 1}}},
        // Non-ASCII digits are not read.
        {QString::fromUtf8("١٩٩٩١٢٢٥"), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password.toStdString());
        // The reference year is passed in, so the results do not change with the clock. For
        // "111504" it decides between 1504, which is 522 years away, and 2004, which is 22 away.
        const auto matches = Matching::dateMatch(c.password, 2026);
        ASSERT_EQ(matches.size(), c.matches.size());
        for (std::size_t n = 0; n < matches.size(); ++n) {
            const auto& m = matches[n];
            const auto& e = c.matches[n];
            EXPECT_EQ(m.pattern, MatchPattern::date);
            EXPECT_EQ((Span{m.i, m.j, m.token}), e.span);
            EXPECT_EQ(m.separator, QString::fromUtf8(e.separator));
            EXPECT_EQ(m.year, e.year);
            EXPECT_EQ(m.month, e.month);
            EXPECT_EQ(m.day, e.day);
        }
    }

    // Dates inside no other date are all kept, in order.
    const auto several = Matching::dateMatch(QStringLiteral("1/1/91 x 20150604"), 2026);
    ASSERT_EQ(spans(several), (std::vector<Span>{{0, 5, "1/1/91"}, {9, 16, "20150604"}}));

    // With an earlier reference year the nearest reading changes.
    const auto early = Matching::dateMatch(QStringLiteral("111504"), 1504);
    // The same digits read as 1 1 1504 are now 0 years away from the reference, so this reading
    // replaces 15 November 2004.
    ASSERT_EQ(early.size(), 1u);
    EXPECT_EQ(early[0].year, 1504);
    EXPECT_EQ(early[0].month, 1);
    EXPECT_EQ(early[0].day, 1);
}

// ---------------------------------------------------------------- omnimatch

TEST(MatchingTest, OmnimatchRunsEveryMatcherAndSorts)
{
    MatchingContext context;
    // "cba" is there to be found backwards in "abc", so the plain and the reversed search both
    // report the same span.
    context.dictionaries = {dictionary("words", {"abc", "cba", "pass"})};
    context.graphs = {keyboardGraph("qwerty", usRows)};
    context.l33tTable = Matching::defaultL33tTable();
    context.regexen = Matching::defaultRegexen();
    // Needed for a fixed result: of the two readings of "1999" as a date, 2009 is 17 years from
    // 2026 and 1999 is 27.
    context.referenceYear = 2026;

    const auto matches = Matching::omnimatch(QStringLiteral("p4ss abc qwer 1999 aaa"), context);
    std::vector<std::pair<MatchPattern, Span>> found;
    for (const auto& m : matches) found.push_back({m.pattern, {m.i, m.j, m.token}});
    // Entries with equal spans stand in the order in which the matchers add their results, which
    // the stable sort preserves. Changing that order inside omnimatch therefore breaks this list.
    // The list is complete, so an additional match fails the test as well.
    const std::vector<std::pair<MatchPattern, Span>> expected{
        // l33t, once per substitution map ("1" read as "i" or as "l")
        {MatchPattern::dictionary, {0, 3, "p4ss"}},
        {MatchPattern::dictionary, {0, 3, "p4ss"}},
        {MatchPattern::repeat, {2, 3, "ss"}},
        {MatchPattern::dictionary, {5, 7, "abc"}},
        {MatchPattern::dictionary, {5, 7, "abc"}},   // reversed: "cba"
        {MatchPattern::sequence, {5, 7, "abc"}},
        {MatchPattern::spatial, {9, 12, "qwer"}},
        {MatchPattern::regex, {14, 17, "1999"}},
        {MatchPattern::date, {14, 17, "1999"}},
        {MatchPattern::repeat, {15, 17, "999"}},
        {MatchPattern::repeat, {19, 21, "aaa"}},
    };
    ASSERT_EQ(found.size(), expected.size());
    for (std::size_t n = 0; n < found.size(); ++n) {
        EXPECT_EQ(found[n].first, expected[n].first) << n;
        EXPECT_EQ(found[n].second, expected[n].second);
    }
    // The list above keeps only pattern and span, so the flags that tell the dictionary searches
    // apart are checked by index.
    EXPECT_TRUE(matches[0].l33t);
    EXPECT_TRUE(matches[1].l33t);
    EXPECT_FALSE(matches[3].reversed);
    EXPECT_TRUE(matches[4].reversed);
    // 1 9 99 reads 1 September 1999, 19 9 9 reads 19 September 2009: nearer to the reference year.
    EXPECT_EQ(matches[8].year, 2009);
    EXPECT_EQ(matches[8].month, 9);
    EXPECT_EQ(matches[8].day, 19);
}

TEST(MatchingTest, OmnimatchLooksAtTheFirstHundredCharactersOnly)
{
    MatchingContext context;
    context.dictionaries = {dictionary("words", {"secret"})};
    context.l33tTable = Matching::defaultL33tTable();
    context.regexen = Matching::defaultRegexen();
    context.referenceYear = 2026;

    // A word straddling the limit, and one after it, are not matched.
    const QString password = QString(96, u'x') + QStringLiteral("secret") + QString(100, u'y') + QStringLiteral("secret");
    // The first "secret" covers 96 to 101, so only "secr" lies below the limit of 100, and the
    // second starts at 202.
    const auto matches = Matching::omnimatch(password, context);
    ASSERT_FALSE(matches.empty());
    for (const auto& m : matches) {
        // Positions count from 0, so the last one allowed is one below the limit.
        EXPECT_LT(m.j, Matching::maxMatchedLength);
        EXPECT_NE(m.pattern, MatchPattern::dictionary);
    }
    // The repeats are cut at the limit.
    EXPECT_EQ(matches.front().pattern, MatchPattern::repeat);
    // The run of x ends before the limit and comes back whole, and it is first because it starts
    // at 0.
    EXPECT_EQ(matches.front().token, QString(96, u'x'));

    const QString inside = QString(94, u'x') + QStringLiteral("secret");
    const auto found = Matching::omnimatch(inside, context);
    // Here the word covers 94 to 99 and ends on the last position still searched, so the limit
    // must not cut one character too early.
    EXPECT_TRUE(std::any_of(found.begin(), found.end(), [](const PasswordMatch& m) {
        return m.pattern == MatchPattern::dictionary && m.i == 94 && m.j == 99;
    }));
}

TEST(MatchingTest, OmnimatchOfAnEmptyPasswordIsEmpty)
{
    // Dictionaries, graphs, substitutions and expressions are all supplied, so the empty result
    // comes from the empty password and not from a lack of anything to search with.
    MatchingContext context;
    context.dictionaries = {dictionary("words", {"a"})};
    context.graphs = {keyboardGraph("qwerty", usRows)};
    context.l33tTable = Matching::defaultL33tTable();
    context.regexen = Matching::defaultRegexen();
    EXPECT_TRUE(Matching::omnimatch(QString(), context).empty());
}
