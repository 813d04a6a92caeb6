// Feedback rules: one row per rule, in English, plus the French texts.
#include "business_logic/password_strength/FeedbackRules.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// Most expectations compare with these fields rather than with literal text, so a reworded message
// does not break the rule rows. The literal wording is checked separately at the end.
const FeedbackTranslation& en = FeedbackTranslation::english();

// Builds a match with an inclusive end, so "qwerty" gets j = 5, counted in UTF-16 units. The start
// keeps its default, which means that the matches of one row are not laid end to end as in a real
// password.
PasswordMatch match(MatchPattern pattern, const char* token)
{
    PasswordMatch m;
    m.pattern = pattern;
    m.token = QString::fromUtf8(token);
    m.j = static_cast<int>(m.token.size()) - 1;
    return m;
}

// The default of 1 for guessesLog10 keeps a word cheap, below the limit of 4 that the
// common-password rows probe.
PasswordMatch word(const char* token, const char* dictionary, double guessesLog10 = 1, bool reversed = false,
                   bool l33t = false)
{
    PasswordMatch m = match(MatchPattern::dictionary, token);
    m.dictionaryName = QString::fromLatin1(dictionary);
    m.guessesLog10 = guessesLog10;
    m.reversed = reversed;
    m.l33t = l33t;
    return m;
}

// The token is the same for every name, so the different advice for "recent_year" and "digits" can
// come only from regexName.
PasswordMatch regex(const char* name)
{
    PasswordMatch m = match(MatchPattern::regex, "1999");
    m.regexName = QString::fromLatin1(name);
    return m;
}

struct Row {
    const char* name;
    std::vector<PasswordMatch> sequence;
    QString warning;
    QStringList suggestions;      // after the leading addAnotherWord
    bool requireSpecialCharacters = false;
};

TEST(FeedbackRulesTest, OneRowPerRule)
{
    // One character long, hence shorter than any match it is paired with: it makes the sequence
    // longer than one match without becoming the longest match, which decides the feedback.
    const PasswordMatch filler = match(MatchPattern::bruteforce, "!");
    // Several rows sit on either side of a limit. A common password among others is warned about
    // at guessesLog10 4 but not at 4.01. "drowssap" gets the advice on reversed words, while the
    // three-letter "eht" does not. "House" and "HOUSE" get the advice on capitals, but "hoUse"
    // does not, nor does "123456", which equals its own upper case yet has no letters.
    const std::vector<Row> rows = {
        {"keyboard pattern", {match(MatchPattern::spatial, "qwerty")}, en.shortKeyboardPatterns,
         {en.useLongerKeyboardPattern}},
        {"repeat", {match(MatchPattern::repeat, "abcabc")}, en.repeatsEasyToGuess, {}},
        {"sequence", {match(MatchPattern::sequence, "abcd")}, en.sequencesEasyToGuess, {}},
        {"recent year", {regex("recent_year")}, "", {en.avoidDatesAndYears}},
        {"date", {match(MatchPattern::date, "1/2/1999")}, "", {en.avoidDatesAndYears}},
        {"another expression", {regex("digits")}, "", {en.useFewWords, en.noNeedForSymbols}},
        {"brute force", {match(MatchPattern::bruteforce, "x8#k")}, "", {en.useFewWords, en.noNeedForSymbols}},
        {"brute force, special characters required", {match(MatchPattern::bruteforce, "x8#k")}, "",
         {en.useFewWords}, true},
        {"common password alone", {word("password", "passwords")}, en.veryCommonPassword, {}},
        {"common password among others, cheap", {word("password", "passwords", 4), filler},
         en.similarToCommonPassword, {}},
        {"common password among others, costly", {word("password", "passwords", 4.01), filler}, "", {}},
        {"common password alone in l33t", {word("p4ssword", "passwords", 3, false, true)},
         en.similarToCommonPassword, {en.predictableSubstitutions}},
        {"common password alone reversed", {word("drowssap", "passwords", 3, true)}, en.similarToCommonPassword,
         {en.reversedWordsNotHarder}},
        {"short reversed word", {word("eht", "passwords", 5, true)}, "", {}},
        {"English word alone", {word("house", "english_wikipedia")}, en.wordByItself, {}},
        {"English word among others", {word("house", "english_wikipedia"), filler}, "", {}},
        {"surname", {word("smith", "surnames"), filler}, en.commonNamesAndSurnames, {}},
        {"male name", {word("james", "male_names")}, en.commonNamesAndSurnames, {}},
        {"female name", {word("mary", "female_names")}, en.commonNamesAndSurnames, {}},
        {"French list", {word("motdepasse", "french_passwords_top20000")}, "", {}},
        {"film and television", {word("darth", "us_tv_and_film")}, "", {}},
        {"user's own words", {word("tessaryn", "user_inputs")}, "", {}},
        {"first letter capital", {word("House", "english_wikipedia")}, en.wordByItself,
         {en.capitalizationDoesNotHelp}},
        {"all capitals", {word("HOUSE", "english_wikipedia")}, en.wordByItself, {en.capitalizationDoesNotHelp}},
        {"digits only", {word("123456", "passwords")}, en.veryCommonPassword, {}},
        {"inner capital", {word("hoUse", "english_wikipedia")}, en.wordByItself, {}},
        {"longest match decides, first among equals",
         {match(MatchPattern::sequence, "abc"), match(MatchPattern::repeat, "aaa")}, en.sequencesEasyToGuess, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Score 2 is the highest that still gives feedback; from 3 on the result is empty, as the
        // next test shows.
        const Feedback feedback = FeedbackRules::getFeedback(2, row.sequence, en, row.requireSpecialCharacters);
        EXPECT_EQ(feedback.warning, row.warning);
        // The rows leave out addAnotherWord, which has to come first in each of them. QStringList
        // equality respects order, so the advice must follow in the listed order.
        EXPECT_EQ(feedback.suggestions, QStringList{en.addAnotherWord} + row.suggestions);
    }
}

TEST(FeedbackRulesTest, HighScoresAndEmptySequences)
{
    const std::vector<PasswordMatch> common = {word("password", "passwords")};
    // The sequence itself would earn a warning, as the same word does at score 2 above, so the
    // empty Feedback is due to the score alone.
    EXPECT_EQ(FeedbackRules::getFeedback(3, common, en, false), Feedback{});
    EXPECT_EQ(FeedbackRules::getFeedback(4, common, en, false), Feedback{});
    // With no match to comment on, only the general advice is given, without the leading
    // addAnotherWord. Requiring special characters removes the line saying that symbols are not
    // needed, which would contradict the requirement.
    EXPECT_EQ(FeedbackRules::getFeedback(0, {}, en, false), (Feedback{"", {en.useFewWords, en.noNeedForSymbols}}));
    EXPECT_EQ(FeedbackRules::getFeedback(0, {}, en, true), (Feedback{"", {en.useFewWords}}));
}

TEST(FeedbackRulesTest, TextsAreTheGivenOnes)
{
    const FeedbackTranslation& fr = FeedbackTranslation::french();
    // One word triggers a warning and two suggestions: it is a common password standing alone, and
    // its first letter is a capital.
    const Feedback feedback = FeedbackRules::getFeedback(1, {word("Password", "passwords")}, fr, false);
    EXPECT_EQ(feedback.warning, QStringLiteral("Ceci est un mot de passe très classique."));
    EXPECT_EQ(feedback.suggestions,
              (QStringList{QStringLiteral("Ajoutez un mot ou deux. De préférence peu communs."),
                           QStringLiteral("Tout mettre en majuscule n'aide pas beaucoup.")}));
}

TEST(FeedbackRulesTest, FifteenDistinctTextsInEachLanguage)
{
    // Pointers are used because an initializer list cannot hold references.
    for (const FeedbackTranslation* texts : {&FeedbackTranslation::english(), &FeedbackTranslation::french()}) {
        // The fields are listed by hand, so a new text has to be added here and the count below
        // raised with it.
        const QStringList all = {texts->useFewWords, texts->noNeedForSymbols, texts->addAnotherWord,
                                 texts->shortKeyboardPatterns, texts->useLongerKeyboardPattern,
                                 texts->repeatsEasyToGuess, texts->sequencesEasyToGuess, texts->avoidDatesAndYears,
                                 texts->veryCommonPassword, texts->similarToCommonPassword, texts->wordByItself,
                                 texts->commonNamesAndSurnames, texts->capitalizationDoesNotHelp,
                                 texts->reversedWordsNotHarder, texts->predictableSubstitutions};
        // The set merges equal strings, so a text pasted into two fields, or two fields left
        // empty, brings the size below 15.
        EXPECT_EQ(QSet<QString>(all.begin(), all.end()).size(), 15);
    }
    EXPECT_EQ(en.repeatsEasyToGuess, QStringLiteral("Repeats like \"aaa\" or \"abcabcabc\" are easy to guess."));
    EXPECT_EQ(FeedbackTranslation::french().avoidDatesAndYears,
              QStringLiteral("Évitez les dates et années, surtout lorsqu'elles vous sont associées."));
    EXPECT_EQ(FeedbackTranslation::french().predictableSubstitutions,
              QStringLiteral("Les substitutions prévisibles telles que '@' au lieu de 'a' n'aident pas beaucoup."));
}

}  // namespace
