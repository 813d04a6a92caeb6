// End-to-end evaluations with the built-in data.
#include "business_logic/password_strength/Matching.h"
#include "business_logic/password_strength/StrengthData.h"
#include "business_logic/password_strength/Zxcvbn.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <ostream>
#include <thread>

namespace {

// The expected texts are taken from the translation object, so a change of wording does not break
// the tests below.
const FeedbackTranslation& en = FeedbackTranslation::english();

// Some guess counts depend on how far a year in the password lies from the current one. Fixing the
// reference year keeps the expected figures the same whenever the tests run.
EvaluationSettings pinnedYear()
{
    EvaluationSettings settings;
    settings.referenceYear = 2026;
    return settings;
}

// Two values switch checks off in the table: guesses of 0 leaves the count unchecked, and an empty
// sequence is compared only in the row whose guesses are 1.
struct Example {
    const char* password;
    std::int64_t guesses;
    int score;
    QString warning;
    QStringList suggestions;
    std::vector<QString> sequence; // "pattern dictionary rank" per match
};

// The sequence covers the text: each unit once, in order.
void expectCoversEveryUnit(const Zxcvbn::Result& result, const QString& text)
{
    // Both i and j are inclusive, so the next match must start at j + 1. A gap or an overlap shows
    // up as a wrong m.i, and the last check catches an end left uncovered. An empty text passes
    // with an empty sequence.
    int next = 0;
    for (const PasswordMatch& m : result.sequence) {
        EXPECT_EQ(m.i, next);
        EXPECT_EQ(m.token, text.mid(m.i, m.length()));
        next = m.j + 1;
    }
    EXPECT_EQ(next, text.size());
}

QString describe(const PasswordMatch& m)
{
    QString text = matchPatternName(m.pattern);
    // Other patterns are described by their name alone, for example "bruteforce"; the dictionary
    // name and rank are added for dictionary matches, as in "dictionary passwords 2".
    if (m.pattern == MatchPattern::dictionary) text += u' ' + m.dictionaryName + u' ' + QString::number(m.rank);
    return text;
}

TEST(ZxcvbnTest, ExamplesGiveTheirGuessesScoresAndFeedback)
{
    // For the dictionary rows the count is rank x variations + 1. "password" has rank 2 and gives
    // 3. The capital in "Password" doubles the rank: 2 x 2 + 1 = 5. The two substitutions in
    // "p@ssw0rd" double it twice: 2 x 4 + 1 = 9. "qwertyuiop" has rank 22 and gives 23.
    const std::vector<Example> examples = {
        {"", 1, 0, "", {en.useFewWords, en.noNeedForSymbols}, {}},
        {" ", 12, 0, "", {en.addAnotherWord, en.useFewWords, en.noNeedForSymbols}, {"bruteforce"}},
        {"password", 3, 0, en.veryCommonPassword, {en.addAnotherWord}, {"dictionary passwords 2"}},
        {"Password", 5, 0, en.veryCommonPassword, {en.addAnotherWord, en.capitalizationDoesNotHelp},
         {"dictionary passwords 2"}},
        // The French list used here ranks "azerty1" 146th (the cheaper of its two matches).
        {"azerty1", 147, 0, "", {en.addAnotherWord}, {"dictionary french_passwords_top20000 146"}},
        {"p@ssw0rd", 9, 0, en.similarToCommonPassword, {en.addAnotherWord, en.predictableSubstitutions},
         {"dictionary passwords 2"}},
        {"qwertyuiop", 23, 0, en.veryCommonPassword, {en.addAnotherWord}, {"dictionary passwords 22"}},
        {"correcthorsebatterystaple", std::int64_t{0}, 4, "", {}, {}},
    };
    for (const Example& example : examples) {
        SCOPED_TRACE(example.password);
        const Zxcvbn::Result result = Zxcvbn::evaluateWith(QString::fromUtf8(example.password), {}, pinnedYear());
        if (example.guesses > 0) {
            EXPECT_EQ(result.guesses, example.guesses);
            // A tolerance is used because the logarithm is a floating-point result, while the
            // count above must match exactly.
            EXPECT_NEAR(result.guessesLog10, std::log10(static_cast<double>(example.guesses)), 1e-3);
        }
        EXPECT_EQ(result.score, example.score);
        EXPECT_EQ(result.feedback.warning, example.warning);
        EXPECT_EQ(result.feedback.suggestions, example.suggestions);
        // The row with 1 guess is the empty password, which must really have no match; for the
        // long passphrase, the empty sequence just means that nothing is compared.
        if (!example.sequence.empty() || example.guesses == 1) {
            std::vector<QString> sequence;
            for (const PasswordMatch& m : result.sequence) sequence.push_back(describe(m));
            EXPECT_EQ(sequence, example.sequence);
        }
    }
}

TEST(ZxcvbnTest, CrackTimesComeFromTheIntegerGuesses)
{
    const Zxcvbn::Result result = Zxcvbn::evaluateWith(QStringLiteral("password"), {}, pinnedYear());
    // "password" counts 3 guesses, and 3 guesses at 100 per hour take 108 s. A time worked out
    // from a rounded logarithm could miss this figure.
    EXPECT_DOUBLE_EQ(result.crackTimesSeconds.onlineThrottling100PerHour, 108);
    EXPECT_EQ(result.crackTimesDisplay.onlineThrottling100PerHour, QStringLiteral("2 minutes"));
    EXPECT_EQ(result.crackTimesDisplay.onlineNoThrottling10PerSecond, QStringLiteral("less than a second"));
}

TEST(ZxcvbnTest, UserInputsAreLowerCasedAndCountAsWords)
{
    const QString password = QStringLiteral("Ostrelvault");
    const Zxcvbn::Result without = Zxcvbn::evaluateWith(password, {}, pinnedYear());
    // "OSTREL" is the second input, hence the rank of 2 expected below: the rank of a user input
    // is its place in the list. The password starts with "Ostrel", so the match also shows that
    // case is ignored on both sides.
    const Zxcvbn::Result with =
        Zxcvbn::evaluateWith(password, {QStringLiteral("Tessaryn"), QStringLiteral("OSTREL")}, pinnedYear());
    EXPECT_LT(with.guesses, without.guesses);
    // front() on an empty vector is undefined behaviour, so the test must stop here if there is no
    // match.
    ASSERT_FALSE(with.sequence.empty());
    EXPECT_EQ(with.sequence.front().dictionaryName, QStringLiteral("user_inputs"));
    EXPECT_EQ(with.sequence.front().rank, 2);
    EXPECT_EQ(with.sequence.front().matchedWord, QStringLiteral("ostrel"));
}

TEST(ZxcvbnTest, RequireSpecialCharactersOnlyDropsOneSuggestion)
{
    EvaluationSettings settings = pinnedYear();
    settings.requireSpecialCharacters = true;
    const Zxcvbn::Result result = Zxcvbn::evaluateWith(QStringLiteral(" "), {}, settings);
    EXPECT_EQ(result.guesses, 12);
    // With default settings " " gets three suggestions, as in the examples table; the setting
    // removes noNeedForSymbols and keeps the order of the other two. The guesses stay at 12.
    EXPECT_EQ(result.feedback.suggestions, (QStringList{en.addAnotherWord, en.useFewWords}));
}

TEST(ZxcvbnTest, TextsPassedOnceStayInForce)
{
    // The same estimator must serve the next calls, because the texts are kept in the object. The
    // second call passes French, and the third passes no texts yet still gets French.
    Zxcvbn estimator;
    EXPECT_EQ(estimator.evaluate(QStringLiteral("password"), {}).feedback.warning, en.veryCommonPassword);
    const FeedbackTranslation& fr = FeedbackTranslation::french();
    EXPECT_EQ(estimator.evaluate(QStringLiteral("password"), {}, fr).feedback.warning, fr.veryCommonPassword);
    const Zxcvbn::Result later = estimator.evaluate(QStringLiteral("password"), {});
    EXPECT_EQ(later.feedback.warning, fr.veryCommonPassword);
    EXPECT_EQ(later.feedback.suggestions, QStringList{fr.addAnotherWord});
    EXPECT_EQ(estimator.translations(), fr);
    // Another estimator keeps its own texts.
    EXPECT_EQ(Zxcvbn().evaluate(QStringLiteral("password"), {}).feedback.warning, en.veryCommonPassword);
}

TEST(ZxcvbnTest, LongTextsAreClampedAndScoredFour)
{
    // The fixed seed gives the same text on each run, so a failure can be reproduced.
    QRandomGenerator random(20261214);
    QString text;
    // bounded(94) gives 0 to 93, so the characters run from "!" to "~": printable ASCII without
    // the space.
    for (int n = 0; n < 1000; ++n) text += QChar(u'!' + random.bounded(94));
    for (const int length : {40, 400, 1000}) {
        SCOPED_TRACE(length);
        const Zxcvbn::Result result = Zxcvbn::evaluateWith(text.left(length), {}, pinnedYear());
        EXPECT_EQ(result.guesses, std::numeric_limits<std::int64_t>::max());
        EXPECT_TRUE(std::isfinite(result.guessesLog10));
        // The largest 64-bit count is about 9.22e18, whose logarithm is about 18.96, so 18.9 is a
        // lower bound that still holds at the clamp.
        EXPECT_GT(result.guessesLog10, 18.9);
        EXPECT_EQ(result.score, 4);
        EXPECT_EQ(result.crackTimesDisplay.onlineThrottling100PerHour, QStringLiteral("centuries"));
        // A password with the top score gets neither a warning nor suggestions.
        EXPECT_EQ(result.feedback, Feedback{});
        expectCoversEveryUnit(result, text.left(length));
    }
}

// Past the matchers' bound the text is rated by its first units; a last match
// counted as no guesses covers the rest, so the sequence still covers every unit.
TEST(ZxcvbnTest, SequencePastTheMatchingBoundCoversTheWholeText)
{
    // Exactly as long as the matchers' bound, so whatever a case appends lies wholly beyond it.
    const QString head(Matching::maxMatchedLength, u'x');
    struct Case {
        QString text;
        QString tail;
    };
    // The tails are a single unit, a common password and a run longer than the bound itself.
    // "password1" must come back as one bruteforce match and not as a dictionary word, because the
    // matchers do not see it.
    const Case cases[] = {
        {head + u'y', QStringLiteral("y")},
        {head + QStringLiteral("password1"), QStringLiteral("password1")},
        {head + QString(300, u'z'), QString(300, u'z')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.size());
        const Zxcvbn::Result result = Zxcvbn::evaluateWith(c.text, {}, pinnedYear());
        expectCoversEveryUnit(result, c.text);
        // One match at least for the head and one for the tail; the test stops here if the tail
        // was not added.
        ASSERT_GE(result.sequence.size(), 2u);
        const PasswordMatch& tail = result.sequence.back();
        EXPECT_EQ(tail.pattern, MatchPattern::bruteforce);
        EXPECT_EQ(tail.token, c.tail);
        // Guesses multiply along a sequence, so a factor of 1 leaves the rating of the head
        // unchanged.
        EXPECT_EQ(tail.guesses, 1.0);
        // The rating and the feedback are those of the first units.
        const Zxcvbn::Result rated = Zxcvbn::evaluateWith(head, {}, pinnedYear());
        EXPECT_EQ(result.guesses, rated.guesses);
        EXPECT_EQ(result.guessesLog10, rated.guessesLog10);
        EXPECT_EQ(result.score, rated.score);
        EXPECT_EQ(result.feedback, rated.feedback);
        // The tail is added as one more match and is not merged into the last match of the head.
        EXPECT_EQ(result.sequence.size(), rated.sequence.size() + 1);
    }
    // "x" x 100 + "y": the repeat of its first units, then "y".
    const Zxcvbn::Result result = Zxcvbn::evaluateWith(head + u'y', {}, pinnedYear());
    ASSERT_EQ(result.sequence.size(), 2u);
    EXPECT_EQ(result.sequence.front().pattern, MatchPattern::repeat);
    EXPECT_EQ(result.sequence.front().j, Matching::maxMatchedLength - 1);
    EXPECT_EQ(result.sequence.back().i, Matching::maxMatchedLength);
}

TEST(ZxcvbnTest, TextsPastTheMatchingBoundAreNeverCountedAsBruteForce)
{
    // Seeded, so that the 100,000 units are the same on each run.
    QRandomGenerator random(7);
    QString randomText;
    for (int n = 0; n < 100'000; ++n) randomText += QChar(u'!' + random.bounded(94));
    // Copies of one unit count as the repeat over the whole text (unit's guesses
    // x copies + 1), as the reference counts them; any other long text counts no
    // more guesses than its first units.
    struct Case {
        const char* label;
        QString text;
        int score;
        QString unit; // empty: not copies of one unit
        // No value means that the exact count is not compared; the score and the relations checked
        // in the loop still are.
        std::optional<std::int64_t> guesses;
    };
    const QString word = QStringLiteral("password");
    // "password" alone costs 3 guesses, so 13 copies cost 3 x 13 + 1 = 40, which scores 0, and
    // 12,500 copies cost 37,501, which passes the limit of 1,005 and scores 1. Adding "!" breaks
    // the repetition, so that row falls under the rule for other long texts.
    const Case cases[] = {
        {"word x 13 (104 units): 3 x 13 + 1", word.repeated(13), 0, word, 40},
        {"letter x 150", QString(150, u'a'), 1, QStringLiteral("a"), std::nullopt},
        {"word x 12,500 (100,000 units)", word.repeated(12'500), 1, word, 37'501},
        {"word x 13 and a mark", word.repeated(13) + u'!', 1, {}, std::nullopt},
        {"random, 100,000 units", randomText, 4, {}, std::numeric_limits<std::int64_t>::max()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Zxcvbn::Result result = Zxcvbn::evaluateWith(c.text, {}, pinnedYear());
        EXPECT_EQ(result.score, c.score);
        EXPECT_TRUE(std::isfinite(result.guessesLog10));
        expectCoversEveryUnit(result, c.text);
        if (c.guesses) {
            EXPECT_EQ(result.guesses, *c.guesses);
        }
        if (c.unit.isEmpty()) {
            const Zxcvbn::Result start = Zxcvbn::evaluateWith(c.text.left(Matching::maxMatchedLength), {}, pinnedYear());
            // The logarithms are compared because the integer counts stop at the 64-bit limit,
            // where two different ratings would look equal.
            EXPECT_LE(result.guessesLog10, start.guessesLog10);
        } else {
            const std::int64_t unitGuesses = Zxcvbn::evaluateWith(c.unit, {}, pinnedYear()).guesses;
            // The division is exact, since the text is made of whole copies: 104 units / 8 = 13
            // copies.
            EXPECT_EQ(result.guesses, unitGuesses * (c.text.size() / c.unit.size()) + 1);
            ASSERT_EQ(result.sequence.size(), 1u);
            EXPECT_EQ(result.sequence.front().pattern, MatchPattern::repeat);
            // One repeat match has to reach the last unit, so no bruteforce tail may follow it as
            // it does for other long texts.
            EXPECT_EQ(result.sequence.front().j, c.text.size() - 1);
        }
    }
}

TEST(ZxcvbnTest, KeyedAccessIsAssignmentOfTheAttackTimeEntriesOnly)
{
    Zxcvbn::Result result;
    // 2,000,000 lies between the limits 1,000,005 and 100,000,005, hence the score of 2 below.
    const AttackTimes times = TimeEstimates::estimateAttackTimes(2'000'000);
    result.assign(QStringLiteral("score"), times);
    EXPECT_EQ(result.score, 2);
    try {
        result.assign(QStringLiteral("guesses"), times);
        // FAIL leaves the test at once; ADD_FAILURE in the loop below records the error and lets
        // the remaining keys be tried.
        FAIL() << "no exception";
    } catch (const UnsupportedResultProperty& error) {
        EXPECT_STREQ(error.what(), "Property guesses not supported");
    }
    // Reading by key is refused for every key, even those assignment accepts.
    for (const char* key : {"score", "crack_times_seconds", "crack_times_display", "guesses", ""}) {
        SCOPED_TRACE(key);
        try {
            result.readByKey(QString::fromLatin1(key));
            ADD_FAILURE() << "no exception";
        } catch (const UnsupportedResultProperty& error) {
            EXPECT_EQ(std::string(error.what()), "Property " + std::string(key) + " not supported");
        }
    }
}

TEST(ZxcvbnTest, EvaluationsRunSideBySideOnSeveralThreads)
{
    const QStringList passwords = {QStringLiteral("password"), QStringLiteral("Tr0ub4dour&3"),
                                   QStringLiteral("19/04/1987azerty"), QStringLiteral("abcabcabc")};
    // The expected counts are worked out on this thread first, so the other threads are compared
    // with a run that had no competition.
    std::vector<std::int64_t> expected;
    for (const QString& p : passwords) expected.push_back(Zxcvbn::evaluateWith(p, {}, pinnedYear()).guesses);
    // Sized before the threads start and not resized afterwards, because each thread keeps a
    // reference to its own element.
    std::vector<std::vector<std::int64_t>> seen(4);
    std::vector<std::thread> threads;
    for (auto& slot : seen) {
        threads.emplace_back([&passwords, &slot] {
            for (const QString& p : passwords) {
                // Each call also passes a word of its own, unlike the calls that gave the expected
                // counts. None of the passwords contains "x", so the counts must stay the same.
                slot.push_back(Zxcvbn::evaluateWith(p, {QStringLiteral("x")}, pinnedYear()).guesses);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (const auto& slot : seen) EXPECT_EQ(slot, expected);
}

}  // namespace
