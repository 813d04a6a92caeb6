// Guess estimates and the minimum-guesses search.
#include "business_logic/password_strength/Scoring.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Checks the guess arithmetic from the bottom up: combinatorics and graph constants, then the
// estimate for one match, then the search that joins matches into the cheapest cover of a text.
// The builders make matches directly, without running a matcher, and the pattern-specific ones
// start at index 0, so the search tests move i and j by hand for tokens further on. Ages in years
// are measured from kYear, which keeps date and year cases independent of the clock.
constexpr int kYear = 2026;

PasswordMatch makeMatch(MatchPattern pattern, const QString& token, int i = 0)
{
    PasswordMatch m;
    m.pattern = pattern;
    m.i = i;
    // The end is inclusive: a three-letter token at 0 ends at 2.
    m.j = i + static_cast<int>(token.size()) - 1;
    m.token = token;
    return m;
}

TEST(ScoringTest, CombinatoricsHelpers)
{
    EXPECT_EQ(Scoring::nCk(5, 6), 0);
    EXPECT_EQ(Scoring::nCk(5, 0), 1);
    EXPECT_EQ(Scoring::nCk(8, 2), 28);
    EXPECT_EQ(Scoring::nCk(49, 6), 13983816);
    EXPECT_EQ(Scoring::factorial(0), 1);
    EXPECT_EQ(Scoring::factorial(1), 1);
    EXPECT_EQ(Scoring::factorial(5), 120);
    EXPECT_DOUBLE_EQ(Scoring::log10(1000), 3);
}

TEST(ScoringTest, GraphConstantsComeFromTheQwertyAndKeypadGraphs)
{
    EXPECT_EQ(Scoring::keyboardStartingPositions(), 94);
    // The averages are 432 / 94 here and 76 / 15 for the keypad, so a change to either graph's
    // neighbours shifts the spatial estimates too.
    EXPECT_DOUBLE_EQ(Scoring::keyboardAverageDegree(), 4.595744680851064);
    EXPECT_EQ(Scoring::keypadStartingPositions(), 15);
    EXPECT_DOUBLE_EQ(Scoring::keypadAverageDegree(), 5.066666666666666);
}

// Comparing passwordLength with the token's length tells a whole password from a part of one, and
// a part has a floor. "ab" is worth 4 * 2 = 8 but costs 50 in a password of 5, while "abc" as the
// whole password stays at 12.
struct EstimateCase {
    const char* name;
    PasswordMatch match;
    int passwordLength;
    double expected;
};

// The estimate is a start value times the length: 4 for an obvious start such as a, z or 9, 10 for
// other digits, 26 for other letters. Descending doubles it, so "zyx" gives 4 * 2 * 3 = 24.
PasswordMatch sequenceMatch(const char* token, bool ascending)
{
    PasswordMatch m = makeMatch(MatchPattern::sequence, QString::fromUtf8(token));
    m.ascending = ascending;
    return m;
}

// The year and separator drive the estimate, not the token's text. 1990 is 36 years from 2026,
// giving 36 * 365 = 13140, and a separator multiplies that by 4. 2020 is 6 years away and is
// raised to 20.
PasswordMatch dateMatch(int year, const char* separator)
{
    PasswordMatch m = makeMatch(MatchPattern::date, QStringLiteral("xxxxxxxx"));
    m.year = year;
    m.separator = QString::fromLatin1(separator);
    return m;
}

PasswordMatch yearMatch(const char* year)
{
    PasswordMatch m = makeMatch(MatchPattern::regex, QString::fromLatin1(year));
    m.regexName = QStringLiteral("recent_year");
    m.regexMatch = m.token;
    return m;
}

// The l33t flag is derived from the substitutions, so the two cannot disagree. Rank is multiplied
// by a factor each for capitals, reversal and substitution. "4a4a" has two substituted and two
// plain letters, so its factor is C(4,1) + C(4,2) = 10 and rank 7 becomes 70.
PasswordMatch dictionaryMatch(const char* token, int rank, bool reversed = false,
                              std::vector<L33tSubstitution> sub = {})
{
    PasswordMatch m = makeMatch(MatchPattern::dictionary, QString::fromUtf8(token));
    m.rank = rank;
    m.reversed = reversed;
    m.l33t = !sub.empty();
    m.sub = std::move(sub);
    return m;
}

// A one-turn walk of three keys costs 2 * 432 = 864 on qwerty. Shifting all keys doubles it;
// shifting one of three multiplies it by C(3,1) = 3. Graphs other than qwerty and dvorak, such as
// azertyPC, take the keypad constants: 2 * 76 = 152.
PasswordMatch spatialMatch(const char* token, const char* graph, int turns, int shifted)
{
    PasswordMatch m = makeMatch(MatchPattern::spatial, QString::fromUtf8(token));
    m.graph = QString::fromLatin1(graph);
    m.turns = turns;
    m.shiftedCount = shifted;
    return m;
}

PasswordMatch repeatMatch(const char* token, double baseGuesses, int count)
{
    PasswordMatch m = makeMatch(MatchPattern::repeat, QString::fromUtf8(token));
    m.baseGuesses = baseGuesses;
    m.repeatCount = count;
    return m;
}

TEST(ScoringTest, EstimatesFollowEachPatternsRule)
{
    const double keyboard = 94 * 4.595744680851064;
    const double keypad = 15 * 5.066666666666666;
    const std::vector<EstimateCase> cases = {
        {"bruteforce, one character", makeMatch(MatchPattern::bruteforce, QStringLiteral("x")), 1, 11},
        {"bruteforce, two characters", makeMatch(MatchPattern::bruteforce, QStringLiteral("xy")), 2, 100},
        {"bruteforce, floor of 51", makeMatch(MatchPattern::bruteforce, QStringLiteral("x")), 5, 11},
        {"sequence from a", sequenceMatch("abc", true), 3, 12},
        {"sequence from another letter", sequenceMatch("bcd", true), 3, 78},
        {"sequence of digits", sequenceMatch("5678", true), 4, 40},
        {"descending sequence from z", sequenceMatch("zyx", false), 3, 24},
        {"descending sequence from 9", sequenceMatch("9876", false), 4, 32},
        {"sequence below the floor of a part", sequenceMatch("ab", true), 5, 50},
        {"date far from the reference year", dateMatch(1990, ""), 8, 36 * 365},
        {"date with a separator", dateMatch(1990, "/"), 8, 36 * 365 * 4},
        {"recent date: at least 20 years", dateMatch(2020, ""), 8, 20 * 365},
        {"recent year: at least 20", yearMatch("2019"), 4, 20},
        {"older year", yearMatch("1950"), 4, 76},
        {"repeat", repeatMatch("abcabcabc", 12, 3), 9, 36},
        {"dictionary", dictionaryMatch("word", 100), 4, 100},
        {"dictionary, first letter capital", dictionaryMatch("Word", 100), 4, 200},
        {"dictionary, mixed capitals", dictionaryMatch("PassWord", 2), 8, 2 * (8 + 28)},
        {"dictionary reversed", dictionaryMatch("drow", 100, true), 4, 200},
        {"l33t, letter absent", dictionaryMatch("p@ss", 7, false, {{u'@', u'a'}}), 4, 14},
        {"l33t, letter present", dictionaryMatch("p@ssa", 7, false, {{u'@', u'a'}}), 5, 14},
        {"l33t, two of each", dictionaryMatch("4a4a", 7, false, {{u'4', u'a'}}), 4, 7 * (4 + 6)},
        {"keyboard walk", spatialMatch("qwe", "qwerty", 1, 0), 3, 2 * keyboard},
        {"keyboard walk, all shifted", spatialMatch("QWE", "qwerty", 1, 3), 3, 4 * keyboard},
        {"keyboard walk, one shifted", spatialMatch("qWe", "qwerty", 1, 1), 3, 3 * 2 * keyboard},
        {"keypad walk", spatialMatch("159", "keypad", 1, 0), 3, 2 * keypad},
        {"French keyboard scored as a keypad", spatialMatch("aze", "azertyPC", 1, 0), 3, 2 * keypad},
        {"two turns", spatialMatch("qwer", "dvorak", 2, 0), 4,
         3 * keyboard + (2 + 3) * keyboard * 4.595744680851064},
    };
    for (const EstimateCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Estimating writes the result into the match, so each case works on its own copy.
        PasswordMatch match = c.match;
        const double guesses = Scoring::estimateGuesses(match, c.passwordLength, kYear);
        EXPECT_NEAR(guesses, c.expected, 1e-9 * c.expected);
        ASSERT_TRUE(match.guesses.has_value());
        EXPECT_EQ(*match.guesses, guesses);
        EXPECT_DOUBLE_EQ(match.guessesLog10, std::log10(guesses));
    }
}

TEST(ScoringTest, DictionaryEstimateStoresItsFactorsAndTheCacheWins)
{
    PasswordMatch m = dictionaryMatch("P4ssword", 2, false, {{u'4', u'a'}});
    EXPECT_EQ(Scoring::estimateGuesses(m, 8, kYear), 2 * 2 * 2);
    EXPECT_EQ(m.baseGuesses, 2);
    EXPECT_EQ(m.uppercaseVariations, 2);
    EXPECT_EQ(m.l33tVariations, 2);
    // Computing it again would give 1000 * 2 * 2 = 4000.
    m.rank = 1000; // a cached estimate is returned as is
    EXPECT_EQ(Scoring::estimateGuesses(m, 8, kYear), 8);
}

TEST(ScoringTest, UppercaseVariations)
{
    const std::vector<std::pair<const char*, double>> cases = {
        {"password", 1}, {"123456", 1}, {"été", 1}, {"Password", 2}, {"passworD", 2}, {"PASSWORD", 2},
        {"PassWord", 8 + 28}, {"aBcD", 4 + 6}, {"A", 2},
    };
    // All capitals, or a single one at either end, give 2. Otherwise the ways to place the rarer
    // case are summed: "PassWord" has two capitals among eight letters, so C(8,1) + C(8,2) = 36.
    for (const auto& [token, expected] : cases) {
        EXPECT_EQ(Scoring::uppercaseVariations(makeMatch(MatchPattern::dictionary, QString::fromUtf8(token))), expected)
            << token;
    }
}

TEST(ScoringTest, RoundingClampsWhatAn64BitIntegerCannotHold)
{
    EXPECT_EQ(Scoring::roundGuesses(2.5), 3);
    EXPECT_EQ(Scoring::roundGuesses(1e18), 1'000'000'000'000'000'000);
    EXPECT_EQ(Scoring::roundGuesses(9223372036854774784.0), 9223372036854774784); // largest double below 2^63
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    // 2^63 is one more than the largest 64-bit signed value, and converting such a double to an
    // integer is undefined, so the clamp must come before the cast.
    EXPECT_EQ(Scoring::roundGuesses(9223372036854775808.0), max);
    EXPECT_EQ(Scoring::roundGuesses(1e300), max);
    EXPECT_EQ(Scoring::roundGuesses(std::numeric_limits<double>::infinity()), max);
    // NaN compares false with every number, so a plain "too large" test would let it through to
    // the cast.
    EXPECT_EQ(Scoring::roundGuesses(std::numeric_limits<double>::quiet_NaN()), max);
    // Brute force beyond the double range stays finite.
    EXPECT_EQ(Scoring::bruteforceGuesses(400), std::numeric_limits<double>::max());
}

TEST(ScoringTest, SearchFillsGapsWithBruteForceAndAddsThePenaltyPerMatch)
{
    // No match: one brute-force match over the whole text (floor 1), 10^8 + 1.
    GuessSequence plain = Scoring::mostGuessableMatchSequence(QStringLiteral("xkcdqvwz"), {}, kYear);
    ASSERT_EQ(plain.sequence.size(), 1u);
    EXPECT_EQ(plain.sequence[0].pattern, MatchPattern::bruteforce);
    EXPECT_EQ(plain.sequence[0].token, QStringLiteral("xkcdqvwz"));
    EXPECT_EQ(plain.guesses, 100'000'001);
    EXPECT_DOUBLE_EQ(plain.guessesLog10, std::log10(100'000'001.0));

    // "password" as rank 2 then "!!" by brute force: 2! * (2 * 100) + 10^4.
    const QString text = QStringLiteral("password!!");
    // Splitting into "pass", "word" and "!!" loses despite its small parts: 3! * 50 * 60 * 100 +
    // 10^8 is 101,800,000, against 20,000 for the two-match cover.
    std::vector<PasswordMatch> matches = {dictionaryMatch("password", 2), dictionaryMatch("pass", 50),
                                          dictionaryMatch("word", 60)};
    // The builder put "word" at 0 to 3; in this text it sits at 4 to 7.
    matches[2].i = 4;
    matches[2].j = 7;
    GuessSequence found = Scoring::mostGuessableMatchSequence(text, matches, kYear);
    ASSERT_EQ(found.sequence.size(), 2u);
    EXPECT_EQ(found.sequence[0].token, QStringLiteral("password"));
    EXPECT_EQ(found.sequence[0].guesses, 50); // the floor of a part
    EXPECT_EQ(found.sequence[1].pattern, MatchPattern::bruteforce);
    EXPECT_EQ(found.sequence[1].i, 8);
    EXPECT_EQ(found.sequence[1].j, 9);
    EXPECT_EQ(found.guesses, 2 * 50 * 100 + 10'000);

    // Matches past the end of the text are ignored; the empty text costs 1.
    GuessSequence empty = Scoring::mostGuessableMatchSequence(QString(), matches, kYear);
    EXPECT_TRUE(empty.sequence.empty());
    EXPECT_EQ(empty.guesses, 1);
    EXPECT_EQ(empty.guessesLog10, 0);
}

TEST(ScoringTest, AmongEqualTotalsTheFirstStoredSequenceWins)
{
    // At the last index the two-match sequence (brute force, then the repeat) is
    // stored before the single brute-force match; in double precision both total
    // 10^22 (2 * 10^20 * 50 + 10^4 and 10^22 + 1), so the first stored is kept.
    const QString text = QStringLiteral("qhgkzmwxjvbnrtplsdfgyy");
    // Its own estimate is 2 * 1 = 2, raised to 50 because it covers only 2 of the 22 characters.
    PasswordMatch repeat = repeatMatch("yy", 2, 1);
    repeat.i = 20;
    repeat.j = 21;
    const GuessSequence found = Scoring::mostGuessableMatchSequence(text, {repeat}, kYear);
    ASSERT_EQ(found.sequence.size(), 2u);
    EXPECT_EQ(found.sequence[0].pattern, MatchPattern::bruteforce);
    EXPECT_EQ(found.sequence[0].j, 19);
    EXPECT_EQ(found.sequence[1].pattern, MatchPattern::repeat);
    EXPECT_DOUBLE_EQ(found.guessesLog10, 22);
}

TEST(ScoringTest, SequenceCoversEveryCharacterOnce)
{
    const QString text = QStringLiteral("abc1990qwerty");
    // "c1" overlaps both "abc" and "1990", so it cannot be used beside either. The three other
    // matches cost 50 each as parts, for a total of 3! * 50^3 + 10^8 = 100,750,000.
    std::vector<PasswordMatch> matches = {sequenceMatch("abc", true), yearMatch("1990"),
                                          dictionaryMatch("qwerty", 4), dictionaryMatch("c1", 30)};
    matches[1].i = 3;
    matches[1].j = 6;
    matches[2].i = 7;
    matches[2].j = 12;
    matches[3].i = 2;
    matches[3].j = 3;
    const GuessSequence found = Scoring::mostGuessableMatchSequence(text, matches, kYear);
    int next = 0;
    for (const PasswordMatch& m : found.sequence) {
        // Each match must start right after the previous one ends; a gap or an overlap fails here,
        // and the check after the loop catches an uncovered tail.
        EXPECT_EQ(m.i, next);
        EXPECT_EQ(m.token, text.mid(m.i, m.j - m.i + 1));
        next = m.j + 1;
    }
    EXPECT_EQ(next, text.size());
    ASSERT_EQ(found.sequence.size(), 3u);
    EXPECT_EQ(found.sequence[1].pattern, MatchPattern::regex);
}

}  // namespace
