#pragma once

// Entry point of the password strength estimator: matches the password's
// patterns, picks the cheapest sequence of matches, and turns its guess count
// into attack times, a 0-4 score and feedback.
//
// Zxcvbn::evaluateWith is a pure function of its inputs (the built-in tables are
// immutable and shared), so evaluations may run on any thread, several at once.
// A Zxcvbn object adds the one piece of state the application relies on: the
// feedback texts last passed stay in force for later evaluations that pass none.

#include "business_logic/password_strength/AdjacencyGraph.h"
#include "business_logic/password_strength/Feedback.h"
#include "business_logic/password_strength/FeedbackTranslation.h"
#include "business_logic/password_strength/Match.h"
#include "business_logic/password_strength/RankedDictionary.h"
#include "business_logic/password_strength/TimeEstimates.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

// Raised by keyed access to a result with a key it does not accept.
class UnsupportedResultProperty : public std::invalid_argument {
public:
    explicit UnsupportedResultProperty(const QString& key);
};

// Everything one evaluation depends on besides the password and the user's words.
struct EvaluationSettings {
    // Built-in data by default; tests swap in the published data alone.
    RankedDictionaryList dictionaries = defaultDictionaries();
    AdjacencyGraphList graphs = defaultGraphs();
    // Dates nearest to this year are preferred, and their distance to it is guessed.
    int referenceYear = defaultReferenceYear();
    FeedbackTranslation feedbackTexts = FeedbackTranslation::english();
    // Drops the suggestion that symbols, digits and capitals are not needed.
    bool requireSpecialCharacters = false;

    static RankedDictionaryList defaultDictionaries();
    static AdjacencyGraphList defaultGraphs();
    static int defaultReferenceYear();
};

class Zxcvbn {
public:
    struct Result {
        // The minimum total guesses rounded to an integer; INT64_MAX when the
        // minimum is at or beyond the 64-bit range (the score is then 4).
        std::int64_t guesses = 1;
        double guessesLog10 = 0; // of the unrounded minimum
        // The matches in password order, covering every unit once. Past the
        // matchers' bound, a last brute-force match counted as no guesses covers
        // the units the rating did not look at.
        std::vector<PasswordMatch> sequence;
        CrackTimes<double> crackTimesSeconds;
        CrackTimes<QString> crackTimesDisplay;
        int score = 0;
        Feedback feedback;

        // Copies one entry of the attack times by its key: "crack_times_seconds",
        // "crack_times_display" or "score". Any other key raises
        // UnsupportedResultProperty ("Property <key> not supported").
        void assign(const QString& key, const AttackTimes& times);
        // Reading by key is not supported: every key raises
        // UnsupportedResultProperty ("Property <key> not supported"). Fields are
        // read by their names.
        [[noreturn]] void readByKey(const QString& key) const;
    };

    // One evaluation with every input given.
    static Result evaluateWith(const QString& password, const QStringList& userInputs,
                               const EvaluationSettings& settings = {});

    // One evaluation with the built-in data and the current year. Texts passed
    // here replace the texts in force (English at first) for this and every
    // later call on this object.
    Result evaluate(const QString& password, const QStringList& userInputs,
                    const std::optional<FeedbackTranslation>& feedbackTranslations = std::nullopt,
                    bool requireSpecialCharacters = false);

    FeedbackTranslation translations() const;

private:
    mutable std::mutex m_mutex;
    FeedbackTranslation m_translations = FeedbackTranslation::english();
};
