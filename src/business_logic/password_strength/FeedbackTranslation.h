#pragma once

// The fifteen texts the strength estimator's feedback draws on. The English
// texts are the defaults; the application passes the French ones when its
// language is French.

#include <QString>

struct FeedbackTranslation {
    // Suggestions unless marked as warnings.
    QString useFewWords;
    QString noNeedForSymbols;
    QString addAnotherWord;
    QString shortKeyboardPatterns; // warning
    QString useLongerKeyboardPattern;
    QString repeatsEasyToGuess;    // warning
    QString sequencesEasyToGuess;  // warning
    QString avoidDatesAndYears;
    QString veryCommonPassword;       // warning
    QString similarToCommonPassword;  // warning
    QString wordByItself;             // warning
    QString commonNamesAndSurnames;   // warning
    QString capitalizationDoesNotHelp;
    QString reversedWordsNotHarder;
    QString predictableSubstitutions;

    static const FeedbackTranslation& english();
    static const FeedbackTranslation& french();

    friend bool operator==(const FeedbackTranslation&, const FeedbackTranslation&) = default;
};
