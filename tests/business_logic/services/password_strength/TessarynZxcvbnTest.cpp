// The gauge's estimator: feedback texts in both languages, known words, option.
#include "business_logic/services/password_strength/TessarynZxcvbn.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

TEST(TessarynZxcvbn, FeedbackTextsInTheGaugesOrderForBothLanguages)
{
    // A text is identified by its position, so entry i must say the same thing in both lists. A
    // text added to or moved in just one of them would pair the entries after it with the wrong
    // message.
    const TessarynZxcvbn::Translations english{
        "Use a few words, avoid common phrases.",
        "No need for symbols, digits, or uppercase letters.",
        "Add another word or two. Uncommon words are better.",
        "Use a longer keyboard pattern with more turns.",
        "Avoid dates and years, especially when they are associated with you.",
        "Capitalization doesn't help very much.",
        "Reversed words aren't much harder to guess.",
        "Predictable substitutions like '@' instead of 'a' don't help very much.",
        "Short keyboard patterns are easy to guess.",
        "Repeats like \"aaa\" or \"abcabcabc\" are easy to guess.",
        "Sequences like abc or 6543 are easy to guess.",
        "This is a very common password.",
        "This is similar to a commonly used password.",
        "A word by itself is easy to guess.",
        "Common names and surnames are easy to guess.",
    };
    const TessarynZxcvbn::Translations french{
        QString::fromUtf8("Utilisez quelques mots, évitez les phrases classiques."),
        QString::fromUtf8("Pas besoin de symboles, nombres ou majuscules."),
        QString::fromUtf8("Ajoutez un mot ou deux. De préférence peu communs."),
        QString::fromUtf8("Utilisez un motif de clavier plus long avec plus de tours."),
        QString::fromUtf8("Évitez les dates et années, surtout lorsqu'elles vous sont associées."),
        QString::fromUtf8("Tout mettre en majuscule n'aide pas beaucoup."),
        QString::fromUtf8("Les mots écrits à l'envers ne sont pas beaucoup plus difficiles à deviner."),
        QString::fromUtf8("Les substitutions prévisibles telles que '@' au lieu de 'a' n'aident pas beaucoup."),
        QString::fromUtf8("Les motifs de clavier sont faciles à deviner."),
        QString::fromUtf8("Les répétitions comme \"aaa\" ou \"abcabcabc\" sont faciles à deviner."),
        QString::fromUtf8("Les séquences comme abc ou 6543 sont faciles à deviner."),
        QString::fromUtf8("Ceci est un mot de passe très classique."),
        QString::fromUtf8("Ceci est proche d'un mot de passe très classique."),
        QString::fromUtf8("Un mot seul est facile à deviner."),
        QString::fromUtf8("Les noms et prénoms classiques sont faciles à deviner."),
    };
    for (std::size_t i = 0; i < english.size(); ++i) {
        // Counted from 1, so a failure on english[0] is reported as text 1.
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(TessarynZxcvbn::translationsFor(AppLanguage::english)[i], english[i]);
        EXPECT_EQ(TessarynZxcvbn::translationsFor(AppLanguage::french)[i], french[i]);
    }
}

TEST(TessarynZxcvbn, TextsSetOnOneInstanceApplyToItAlone)
{
    TessarynZxcvbn french(false);
    TessarynZxcvbn english(false);
    // Only this instance is given texts. The other one keeps its defaults, which are the English
    // ones, and would show French if the texts were shared between instances.
    french.setTessarynZxcvbnTranslations(TessarynZxcvbn::translationsFor(AppLanguage::french));

    const Zxcvbn::Result inFrench = french.estimate("password");
    const Zxcvbn::Result inEnglish = english.estimate("password");
    // Texts affect the feedback alone; the number of guesses must not depend on the language.
    EXPECT_EQ(inFrench.guesses, inEnglish.guesses);
    EXPECT_EQ(inEnglish.feedback.warning, "This is a very common password.");
    EXPECT_EQ(inFrench.feedback.warning, QString::fromUtf8("Ceci est un mot de passe très classique."));
    // A later estimate keeps the texts in force.
    EXPECT_EQ(french.estimate("password").feedback.warning, inFrench.feedback.warning);
}

TEST(TessarynZxcvbn, KnownWordsAccumulateAndLowerTheEstimate)
{
    TessarynZxcvbn gauge(false);
    // Measured before any word is added, as the baseline for the comparison at the end.
    const double alone = gauge.estimate("ostrelvorpel").guessesLog10;
    gauge.addKnownWordList({"Tessaryn", "Ostrel"});
    gauge.addKnownWordList({"vorpel"});
    // The second call appends to the first instead of replacing it, and both order and capitals
    // are kept.
    EXPECT_EQ(gauge.knownWords(), (QStringList{"Tessaryn", "Ostrel", "vorpel"}));
    // The password is "Ostrel" and "vorpel" run together, one word from each call, and it matches
    // despite the capital O. The values are base-10 logarithms, so a drop of more than 3 means
    // over a thousand times fewer guesses.
    EXPECT_LT(gauge.estimate("ostrelvorpel").guessesLog10, alone - 3);
}

TEST(TessarynZxcvbn, RequireSpecialCharactersDropsTheNoSymbolsSuggestion)
{
    // Must equal the second English text above character for character, because contains() on a
    // string list compares whole entries.
    const QString noSymbols = "No need for symbols, digits, or uppercase letters.";
    // This line guards the next one: it shows that the suggestion does appear for an empty
    // password when the option is off. Without it, a reworded text would make the check for its
    // absence pass for the wrong reason.
    EXPECT_TRUE(TessarynZxcvbn(false).estimate("").feedback.suggestions.contains(noSymbols));
    EXPECT_FALSE(TessarynZxcvbn(true).estimate("").feedback.suggestions.contains(noSymbols));
}

} // namespace
