#pragma once

// Easy-to-remember passphrases: random words of a BIP-39 list in the user's
// language, joined by "-".

#include "business_logic/services/RandomSource.h"

#include <QString>
#include <QStringList>

class Passphrase {
public:
    // locale is a language code ("fr") or a language code, "_" and a country
    // code ("fr_CA"); lengthEquivalent is the password length of the generator
    // sheet's slider, turned into a number of words by wordCount.
    static QString generate(const QString& locale, int lengthEquivalent,
                            RandomSource& source = RandomSource::system());

    // The 2048 words of the list for locale, in published order. A locale that
    // selects no list gets the English one.
    static const QStringList& wordList(const QString& locale);

    // Number of words for a password length equivalent (1..30); 12 otherwise.
    static int wordCount(int lengthEquivalent);

    static constexpr std::uint32_t listSize = 2048;
};
