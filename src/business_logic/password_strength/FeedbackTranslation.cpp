/*
 * Holds the two sets of feedback texts, one function per language. Each set is a function-local
 * static: it is built on the first call, safely even when several threads call at once, and the
 * returned reference stays valid until the program's static objects are destroyed. Callers can
 * therefore pass it on without copying.
 */
#include "business_logic/password_strength/FeedbackTranslation.h"

const FeedbackTranslation& FeedbackTranslation::english()
{
    // The texts are matched to the fields by position alone. They must follow the declaration
    // order in the struct, because two swapped lines still compile and just show the wrong advice,
    // and a text missing at the end leaves the last field empty.
    static const FeedbackTranslation texts{
        QStringLiteral("Use a few words, avoid common phrases."),
        QStringLiteral("No need for symbols, digits, or uppercase letters."),
        QStringLiteral("Add another word or two. Uncommon words are better."),
        QStringLiteral("Short keyboard patterns are easy to guess."),
        QStringLiteral("Use a longer keyboard pattern with more turns."),
        QStringLiteral("Repeats like \"aaa\" or \"abcabcabc\" are easy to guess."),
        QStringLiteral("Sequences like abc or 6543 are easy to guess."),
        QStringLiteral("Avoid dates and years, especially when they are associated with you."),
        QStringLiteral("This is a very common password."),
        QStringLiteral("This is similar to a commonly used password."),
        QStringLiteral("A word by itself is easy to guess."),
        QStringLiteral("Common names and surnames are easy to guess."),
        QStringLiteral("Capitalization doesn't help very much."),
        QStringLiteral("Reversed words aren't much harder to guess."),
        QStringLiteral("Predictable substitutions like '@' instead of 'a' don't help very much."),
    };
    return texts;
}

const FeedbackTranslation& FeedbackTranslation::french()
{
    // Same positional order as the English set; a field added to the struct needs its text at the
    // same place in both lists.
    static const FeedbackTranslation texts{
        QStringLiteral("Utilisez quelques mots, évitez les phrases classiques."),
        QStringLiteral("Pas besoin de symboles, nombres ou majuscules."),
        QStringLiteral("Ajoutez un mot ou deux. De préférence peu communs."),
        QStringLiteral("Les motifs de clavier sont faciles à deviner."),
        QStringLiteral("Utilisez un motif de clavier plus long avec plus de tours."),
        QStringLiteral("Les répétitions comme \"aaa\" ou \"abcabcabc\" sont faciles à deviner."),
        QStringLiteral("Les séquences comme abc ou 6543 sont faciles à deviner."),
        QStringLiteral("Évitez les dates et années, surtout lorsqu'elles vous sont associées."),
        QStringLiteral("Ceci est un mot de passe très classique."),
        QStringLiteral("Ceci est proche d'un mot de passe très classique."),
        QStringLiteral("Un mot seul est facile à deviner."),
        QStringLiteral("Les noms et prénoms classiques sont faciles à deviner."),
        QStringLiteral("Tout mettre en majuscule n'aide pas beaucoup."),
        QStringLiteral("Les mots écrits à l'envers ne sont pas beaucoup plus difficiles à deviner."),
        QStringLiteral("Les substitutions prévisibles telles que '@' au lieu de 'a' n'aident pas beaucoup."),
    };
    return texts;
}
