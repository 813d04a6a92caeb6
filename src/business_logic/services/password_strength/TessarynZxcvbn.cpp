/*
 * Wraps the estimator with the known words, feedback texts and special-character option of one
 * gauge. Texts travel as an array of fifteen strings whose positions carry the meaning, and are
 * turned into named fields when set. Words and texts set before a call to estimate() are passed
 * along with the password; without any, the list is empty and the texts are English.
 */
#include "business_logic/services/password_strength/TessarynZxcvbn.h"

namespace {

// The reverse of the assignments in setTessarynZxcvbnTranslations(): both must keep the same
// order. The entries are all strings, so a swapped pair would still compile and show the wrong
// advice.
TessarynZxcvbn::Translations inOrder(const FeedbackTranslation& t)
{
    return {t.useFewWords,
            t.noNeedForSymbols,
            t.addAnotherWord,
            t.useLongerKeyboardPattern,
            t.avoidDatesAndYears,
            t.capitalizationDoesNotHelp,
            t.reversedWordsNotHarder,
            t.predictableSubstitutions,
            t.shortKeyboardPatterns,
            t.repeatsEasyToGuess,
            t.sequencesEasyToGuess,
            t.veryCommonPassword,
            t.similarToCommonPassword,
            t.wordByItself,
            t.commonNamesAndSurnames};
}

} // namespace

TessarynZxcvbn::TessarynZxcvbn(bool requireSpecialCharacters) : m_requireSpecialCharacters(requireSpecialCharacters)
{
}

TessarynZxcvbn::Translations TessarynZxcvbn::translationsFor(AppLanguage language)
{
    // A language other than French gets the English texts.
    return inOrder(language == AppLanguage::french ? FeedbackTranslation::french() : FeedbackTranslation::english());
}

void TessarynZxcvbn::setTessarynZxcvbnTranslations(const Translations& texts)
{
    // Filled apart and moved in at the end, so a copy that throws leaves the old texts whole.
    FeedbackTranslation t;
    t.useFewWords = texts[0];
    t.noNeedForSymbols = texts[1];
    t.addAnotherWord = texts[2];
    t.useLongerKeyboardPattern = texts[3];
    t.avoidDatesAndYears = texts[4];
    t.capitalizationDoesNotHelp = texts[5];
    t.reversedWordsNotHarder = texts[6];
    t.predictableSubstitutions = texts[7];
    t.shortKeyboardPatterns = texts[8];
    t.repeatsEasyToGuess = texts[9];
    t.sequencesEasyToGuess = texts[10];
    t.veryCommonPassword = texts[11];
    t.similarToCommonPassword = texts[12];
    t.wordByItself = texts[13];
    t.commonNamesAndSurnames = texts[14];
    m_translations = std::move(t);
}

void TessarynZxcvbn::addKnownWordList(const QStringList& words)
{
    // Repeated words are not filtered out.
    m_knownWords << words;
}

Zxcvbn::Result TessarynZxcvbn::estimate(const QString& password)
{
    return m_estimator.evaluate(password, m_knownWords, m_translations, m_requireSpecialCharacters);
}
