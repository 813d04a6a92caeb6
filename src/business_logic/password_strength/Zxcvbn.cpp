#include "business_logic/password_strength/Zxcvbn.h"

#include "business_logic/password_strength/FeedbackRules.h"
#include "business_logic/password_strength/Matching.h"
#include "business_logic/password_strength/Scoring.h"
#include "business_logic/password_strength/StrengthData.h"

#include <memory>
#include <optional>
#include <vector>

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

namespace {

// The shortest unit whose copies make up the whole text, or the whole text
// when it is no repetition (linear: the text's longest border).
qsizetype wholeRepetitionUnit(QStringView text)
{
    const qsizetype n = text.size();
    std::vector<qsizetype> border(static_cast<std::size_t>(n), 0);
    qsizetype b = 0;
    for (qsizetype k = 1; k < n; ++k) {
        while (b > 0 && text[k] != text[b]) b = border[static_cast<std::size_t>(b - 1)];
        if (text[k] == text[b]) ++b;
        border[static_cast<std::size_t>(k)] = b;
    }
    const qsizetype unit = n - (n > 0 ? border.back() : 0);
    return unit < n && n % unit == 0 ? unit : n;
}

GuessSequence boundedSearch(const QString& password, const MatchingContext& context, int referenceYear);

// Completes the sequence of a text rated by its first units (see boundedSearch)
// with one brute-force match over the units past them, counted as no guesses:
// the sequence covers every unit once and the rating stays that of the first units.
void appendUnratedTail(std::vector<PasswordMatch>& sequence, const QString& password)
{
    const int covered = sequence.empty() ? 0 : sequence.back().j + 1;
    if (covered >= password.size()) return;
    PasswordMatch& tail = sequence.emplace_back();
    tail.pattern = MatchPattern::bruteforce;
    tail.i = covered;
    tail.j = static_cast<int>(password.size()) - 1;
    tail.token = password.mid(covered);
    tail.guesses = 1;
    tail.guessesLog10 = 0;
}

// The whole text read as copies of one unit: a single repeat match, counted as
// the search counts a sequence of one match.
std::optional<GuessSequence> wholeRepetitionSearch(const QString& password, const MatchingContext& context,
                                                   int referenceYear)
{
    const qsizetype unitLength = wholeRepetitionUnit(password);
    if (unitLength == password.size()) return std::nullopt;
    PasswordMatch match;
    match.pattern = MatchPattern::repeat;
    match.i = 0;
    match.j = static_cast<int>(password.size()) - 1;
    match.token = password;
    match.baseToken = password.left(unitLength);
    GuessSequence base = boundedSearch(match.baseToken, context, referenceYear);
    match.baseGuesses = static_cast<double>(base.guesses);
    match.baseMatches = std::move(base.sequence);
    appendUnratedTail(match.baseMatches, match.baseToken);
    match.repeatCount = static_cast<int>(password.size() / unitLength);
    const double total = Scoring::estimateGuesses(match, static_cast<int>(password.size()), referenceYear) + 1;
    GuessSequence result;
    result.guesses = Scoring::roundGuesses(total);
    result.guessesLog10 = Scoring::log10(total);
    result.sequence.push_back(std::move(match));
    return result;
}

// The minimum-guesses search, bounded: a text longer than the matchers' bound
// that is copies of one unit counts as that repeat over its whole length (as a
// search without bound would count it); any other such text counts the guesses
// of its first Matching::maxMatchedLength units, and its sequence covers those
// units only (appendUnratedTail completes it). Counting the rest as brute force
// would rate any long repetitive text strong.
GuessSequence boundedSearch(const QString& password, const MatchingContext& context, int referenceYear)
{
    if (password.size() <= Matching::maxMatchedLength) {
        return Scoring::mostGuessableMatchSequence(password, Matching::omnimatch(password, context), referenceYear);
    }
    if (auto whole = wholeRepetitionSearch(password, context, referenceYear)) return std::move(*whole);
    const QString head = password.left(Matching::maxMatchedLength);
    return Scoring::mostGuessableMatchSequence(head, Matching::omnimatch(head, context), referenceYear);
}

} // namespace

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

    GuessSequence search = boundedSearch(password, context, referenceYear);
    Result result;
    result.guesses = search.guesses;
    result.guessesLog10 = search.guessesLog10;
    result.sequence = std::move(search.sequence);
    const AttackTimes times = TimeEstimates::estimateAttackTimes(result.guesses);
    for (const char* key : {"crack_times_seconds", "crack_times_display", "score"}) {
        result.assign(QString::fromLatin1(key), times);
    }
    // The feedback speaks of the rated units only.
    result.feedback =
        FeedbackRules::getFeedback(result.score, result.sequence, settings.feedbackTexts, settings.requireSpecialCharacters);
    appendUnratedTail(result.sequence, password);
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
