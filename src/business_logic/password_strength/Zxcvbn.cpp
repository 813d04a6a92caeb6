#include "business_logic/password_strength/Zxcvbn.h"

#include "business_logic/password_strength/FeedbackRules.h"
#include "business_logic/password_strength/Matching.h"
#include "business_logic/password_strength/Scoring.h"
#include "business_logic/password_strength/StrengthData.h"

#include <memory>

UnsupportedResultProperty::UnsupportedResultProperty(const QString& key)
    : std::invalid_argument(("Property " + key + " not supported").toStdString())
{
}

RankedDictionaryList EvaluationSettings::defaultDictionaries()
{
    return StrengthData::rankedDictionaries();
}

AdjacencyGraphList EvaluationSettings::defaultGraphs()
{
    return StrengthData::adjacencyGraphs();
}

int EvaluationSettings::defaultReferenceYear()
{
    return Scoring::currentReferenceYear();
}

void Zxcvbn::Result::readByKey(const QString& key) const
{
    throw UnsupportedResultProperty(key);
}

void Zxcvbn::Result::assign(const QString& key, const AttackTimes& times)
{
    if (key == u"crack_times_seconds") {
        crackTimesSeconds = times.crackTimesSeconds;
    } else if (key == u"crack_times_display") {
        crackTimesDisplay = times.crackTimesDisplay;
    } else if (key == u"score") {
        score = times.score;
    } else {
        throw UnsupportedResultProperty(key);
    }
}

Zxcvbn::Result Zxcvbn::evaluateWith(const QString& password, const QStringList& userInputs,
                                    const EvaluationSettings& settings)
{
    MatchingContext context;
    context.dictionaries = settings.dictionaries;
    QStringList lowered;
    lowered.reserve(userInputs.size());
    for (const QString& input : userInputs) lowered.append(Matching::toLowerCase(input));
    context.dictionaries.push_back(std::make_shared<const RankedDictionary>(QStringLiteral("user_inputs"), lowered));
    context.graphs = settings.graphs;
    context.l33tTable = Matching::defaultL33tTable();
    context.regexen = Matching::defaultRegexen();
    context.referenceYear = settings.referenceYear;
    const int referenceYear = settings.referenceYear;
    context.baseSequenceSearch = [referenceYear](const QString& unit, std::vector<PasswordMatch> unitMatches) {
        GuessSequence search = Scoring::mostGuessableMatchSequence(unit, std::move(unitMatches), referenceYear);
        return BaseSequence{static_cast<double>(search.guesses), std::move(search.sequence)};
    };

    GuessSequence search =
        Scoring::mostGuessableMatchSequence(password, Matching::omnimatch(password, context), referenceYear);
    Result result;
    result.guesses = search.guesses;
    result.guessesLog10 = search.guessesLog10;
    result.sequence = std::move(search.sequence);
    const AttackTimes times = TimeEstimates::estimateAttackTimes(result.guesses);
    for (const char* key : {"crack_times_seconds", "crack_times_display", "score"}) {
        result.assign(QString::fromLatin1(key), times);
    }
    result.feedback =
        FeedbackRules::getFeedback(result.score, result.sequence, settings.feedbackTexts, settings.requireSpecialCharacters);
    return result;
}

Zxcvbn::Result Zxcvbn::evaluate(const QString& password, const QStringList& userInputs,
                                const std::optional<FeedbackTranslation>& feedbackTranslations,
                                bool requireSpecialCharacters)
{
    EvaluationSettings settings;
    {
        std::lock_guard lock(m_mutex);
        if (feedbackTranslations) m_translations = *feedbackTranslations;
        settings.feedbackTexts = m_translations;
    }
    settings.requireSpecialCharacters = requireSpecialCharacters;
    return evaluateWith(password, userInputs, settings);
}

FeedbackTranslation Zxcvbn::translations() const
{
    std::lock_guard lock(m_mutex);
    return m_translations;
}
