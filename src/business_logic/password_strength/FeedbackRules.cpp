/*
 * Picks the advice shown for a password from its score and the matches that make it up.
 * getFeedback settles the two simple cases first, an empty sequence and a good score, then lets
 * the longest match alone decide the warning and the suggestions. getMatchFeedback chooses by
 * pattern and hands dictionary matches to their own rules. No state is kept between calls.
 */
#include "business_logic/password_strength/FeedbackRules.h"

#include <algorithm>

namespace {

bool isAsciiUpper(QChar c) { return c.unicode() >= u'A' && c.unicode() <= u'Z'; }
bool isAsciiLower(QChar c) { return c.unicode() >= u'a' && c.unicode() <= u'z'; }

// ^[A-Z][^A-Z]+$
bool startUpper(const QString& t)
{
    return t.size() >= 2 && isAsciiUpper(t.front()) && std::none_of(t.begin() + 1, t.end(), isAsciiUpper);
}

// ^[^a-z]+$
bool allUpper(const QString& t) { return !t.isEmpty() && std::none_of(t.begin(), t.end(), isAsciiLower); }

}  // namespace

Feedback FeedbackRules::defaultFeedback(const FeedbackTranslation& texts, bool requireSpecialCharacters)
{
    Feedback feedback;
    feedback.suggestions.append(texts.useFewWords);
    // This advice would contradict a policy that demands special characters, so it is left out
    // there.
    if (!requireSpecialCharacters) feedback.suggestions.append(texts.noNeedForSymbols);
    return feedback;
}

Feedback FeedbackRules::getFeedback(int score, const std::vector<PasswordMatch>& sequence,
                                    const FeedbackTranslation& texts, bool requireSpecialCharacters)
{
    if (sequence.empty()) return defaultFeedback(texts, requireSpecialCharacters);
    // Scores of 3 and more get no advice. The empty sequence is tested first, so it receives the
    // default texts whatever the score.
    if (score > 2) return {};
    const PasswordMatch* longest = &sequence.front();
    for (const PasswordMatch& match : sequence) {
        // The strict comparison keeps the earliest of several equally long matches.
        if (match.token.size() > longest->token.size()) longest = &match;
    }
    MatchFeedback matchFeedback = getMatchFeedback(*longest, sequence.size() == 1, texts, requireSpecialCharacters);
    Feedback feedback;
    feedback.warning = matchFeedback.warning.value_or(QString());
    feedback.suggestions = std::move(matchFeedback.suggestions);
    // Placed first, ahead of the match's own advice; a bruteforce match thus ends with this text
    // followed by the default ones.
    feedback.suggestions.prepend(texts.addAnotherWord);
    return feedback;
}

FeedbackRules::MatchFeedback FeedbackRules::getMatchFeedback(const PasswordMatch& match, bool isSoleMatch,
                                                             const FeedbackTranslation& texts,
                                                             bool requireSpecialCharacters)
{
    switch (match.pattern) {
    case MatchPattern::dictionary: return getDictionaryMatchFeedback(match, isSoleMatch, texts);
    case MatchPattern::spatial: return {texts.shortKeyboardPatterns, {texts.useLongerKeyboardPattern}};
    case MatchPattern::repeat: return {texts.repeatsEasyToGuess, {}};
    case MatchPattern::sequence: return {texts.sequencesEasyToGuess, {}};
    case MatchPattern::date: return {QString(), {texts.avoidDatesAndYears}};
    case MatchPattern::regex:
        if (match.regexName == u"recent_year") return {QString(), {texts.avoidDatesAndYears}};
        break;
    case MatchPattern::bruteforce: break;
    }
    Feedback fallback = defaultFeedback(texts, requireSpecialCharacters);
    return {fallback.warning, fallback.suggestions};
}

FeedbackRules::MatchFeedback FeedbackRules::getDictionaryMatchFeedback(const PasswordMatch& match, bool isSoleMatch,
                                                                       const FeedbackTranslation& texts)
{
    MatchFeedback feedback;
    const QString& name = match.dictionaryName;
    if (name == u"passwords") {
        if (isSoleMatch && !match.l33t && !match.reversed) {
            feedback.warning = texts.veryCommonPassword;
        } else if (match.guessesLog10 <= 4) {
            // Reached when the password holds more than this word, or the word is disguised. The
            // limit of 4 is 10,000 guesses; guessesLog10 starts at 0, so scoring must have filled
            // it or this warning appears for any such match.
            feedback.warning = texts.similarToCommonPassword;
        }
    } else if (name == u"english_wikipedia") {
        if (isSoleMatch) feedback.warning = texts.wordByItself;
    } else if (name == u"surnames" || name == u"male_names" || name == u"female_names") {
        feedback.warning = texts.commonNamesAndSurnames;
    } else {
        // An empty warning and an unset one end up the same, since getFeedback turns both into an
        // empty text.
        feedback.warning = QString();
    }

    const QString& word = match.token;
    // "Password" passes the first test and "PASSWORD" the second. "1234" has no lower-case letter
    // either, but lower-casing leaves it unchanged, so it gets no remark on capitals.
    if (startUpper(word) || (allUpper(word) && word.toLower() != word)) {
        feedback.suggestions.append(texts.capitalizationDoesNotHelp);
    }
    // Words under four characters get no remark about being reversed.
    if (match.reversed && word.size() >= 4) feedback.suggestions.append(texts.reversedWordsNotHarder);
    if (match.l33t) feedback.suggestions.append(texts.predictableSubstitutions);
    return feedback;
}
