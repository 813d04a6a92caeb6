#pragma once

// The strength estimator as the live strength gauges use it: one estimator
// with its own list of known words, its own feedback texts and the
// requireSpecialCharacters option. Each gauge owns its instance; nothing is
// shared between instances.

#include "business_logic/password_strength/FeedbackTranslation.h"
#include "business_logic/password_strength/Zxcvbn.h"
#include "business_logic/services/AppLanguage.h"

#include <QString>
#include <QStringList>

#include <array>

class TessarynZxcvbn {
public:
    // The fifteen feedback texts in this order: few words, no need for symbols,
    // another word, longer keyboard pattern, dates and years, capitalization,
    // reversed words, predictable substitutions, short keyboard patterns,
    // repeats, sequences, very common, similar to common, word by itself,
    // names and surnames.
    using Translations = std::array<QString, 15>;

    explicit TessarynZxcvbn(bool requireSpecialCharacters);

    // The fifteen texts a screen passes for a language, in the order above.
    static Translations translationsFor(AppLanguage language);

    // Replaces all fifteen feedback texts at once.
    void setTessarynZxcvbnTranslations(const Translations& texts);
    // Appends words; earlier ones stay.
    void addKnownWordList(const QStringList& words);

    Zxcvbn::Result estimate(const QString& password);

    bool requireSpecialCharacters() const { return m_requireSpecialCharacters; }
    const QStringList& knownWords() const { return m_knownWords; }
    const FeedbackTranslation& feedbackTexts() const { return m_translations; }

private:
    Zxcvbn m_estimator;
    QStringList m_knownWords;
    bool m_requireSpecialCharacters;
    FeedbackTranslation m_translations = FeedbackTranslation::english();
};
