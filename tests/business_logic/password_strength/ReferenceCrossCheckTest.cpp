// Cross-check of the strength estimator against the published reference
// implementation: tests/data/password_strength/reference_estimates.jsonl holds
// the guesses, score and chosen sequence that the npm package zxcvbn 4.4.2
// computed for several hundred varied passwords on its own data with the
// reference year pinned (tools/strength-data/generate_fixture.sh). Configured the
// same way (published lists and graphs only, same year, no user inputs), the
// estimator must agree on every line.
//
// Known, acceptable differences, each checked for what it is:
// - Rounding: guesses are an integer here (the reference keeps a fraction) and a
//   minimum at or beyond 2^63 is clamped to INT64_MAX; compared after rounding.
// - Repeats: the base guesses of a repeated unit are the unit's rounded guesses
//   here, its unrounded minimum in the reference; a non-integer unit estimate
//   (keyboard patterns) shifts the total by less than 0.5 %. Lines whose sequence
//   holds a repeat compare guesses with that tolerance (same score, same sequence).
// - Ties: among sequences of equal total, the last position's candidates are
//   taken here in the order they were stored, in the reference by increasing
//   number of matches; with equal totals (within floating-point precision, e.g.
//   10^22 + 1 and 10^22 + 10^4) the chosen sequences may differ. Lines whose
//   sequences differ must have the same guesses_log10 and score.
// (The display order of l33t substitutions also differs, but the fixture does
// not record it.)

#include "business_logic/password_strength/Scoring.h"
#include "business_logic/password_strength/StrengthData.h"
#include "business_logic/password_strength/Zxcvbn.h"
#include "business_logic/services/foundation/Json.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

QString describe(const PasswordMatch& m)
{
    QString head = matchPatternName(m.pattern) + u'|' + QString::number(m.i) + u'|' + QString::number(m.j);
    switch (m.pattern) {
    case MatchPattern::dictionary:
        return head + u'|' + m.dictionaryName + u'|' + QString::number(m.rank) + u'|' +
               (m.reversed ? QStringLiteral("reversed") : QString()) + u'|' + (m.l33t ? QStringLiteral("l33t") : QString());
    case MatchPattern::spatial:
        return head + u'|' + m.graph + u'|' + QString::number(m.turns) + u'|' + QString::number(m.shiftedCount);
    case MatchPattern::repeat: return head + u'|' + QString::number(m.repeatCount);
    case MatchPattern::sequence:
        return head + u'|' + m.sequenceName + u'|' + (m.ascending ? QStringLiteral("true") : QStringLiteral("false"));
    case MatchPattern::regex: return head + u'|' + m.regexName;
    case MatchPattern::date:
        return head + u'|' + QString::number(m.year) + u'-' + QString::number(m.month) + u'-' +
               QString::number(m.day) + u'|' + m.separator;
    case MatchPattern::bruteforce: break;
    }
    return head;
}

QString text(const Json& value)
{
    return QString::fromStdString(value.get<std::string>());
}

struct ReferenceLine {
    QString password;
    double guesses = 0;
    double guessesLog10 = 0;
    int score = 0;
    QStringList sequence;
};

struct Fixture {
    int referenceYear = 0;
    std::vector<ReferenceLine> lines;
};

Fixture readFixture()
{
    QFile file(QStringLiteral(TESSARYN_TEST_DATA_DIR "/password_strength/reference_estimates.jsonl"));
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("fixture missing");
    Fixture fixture;
    const QList<QByteArray> rows = file.readAll().split('\n');
    const Json header = parseJson(rows.front().toStdString());
    fixture.referenceYear = header.at("reference_year").get<int>();
    for (qsizetype n = 1; n < rows.size(); ++n) {
        if (rows[n].isEmpty()) continue;
        const Json row = parseJson(rows[n].toStdString());
        ReferenceLine line;
        line.password = text(row.at("password"));
        line.guesses = row.at("guesses").get<double>();
        line.guessesLog10 = row.at("guesses_log10").get<double>();
        line.score = row.at("score").get<int>();
        for (const Json& m : row.at("sequence")) line.sequence.append(text(m));
        fixture.lines.push_back(std::move(line));
    }
    if (static_cast<int>(fixture.lines.size()) != header.at("count").get<int>()) {
        throw std::runtime_error("fixture truncated");
    }
    return fixture;
}

TEST(ReferenceCrossCheckTest, AgreesWithThePublishedAlgorithmOnEveryPassword)
{
    const Fixture fixture = readFixture();
    ASSERT_GE(fixture.lines.size(), 500u);
    EvaluationSettings settings{
        .dictionaries = StrengthData::publishedRankedDictionaries(),
        .graphs = StrengthData::publishedAdjacencyGraphs(),
        .referenceYear = fixture.referenceYear,
    };
    int disagreements = 0;
    int repeatRounding = 0;
    int ties = 0;
    for (const ReferenceLine& line : fixture.lines) {
        SCOPED_TRACE(line.password.toStdString());
        const Zxcvbn::Result result = Zxcvbn::evaluateWith(line.password, {}, settings);
        QStringList sequence;
        for (const PasswordMatch& m : result.sequence) sequence.append(describe(m));

        const bool hasRepeat = std::any_of(result.sequence.begin(), result.sequence.end(),
                                           [](const PasswordMatch& m) { return m.pattern == MatchPattern::repeat; });
        const double tolerance = hasRepeat ? 5e-3 : 1e-9;
        bool same = result.score == line.score &&
                    std::abs(result.guessesLog10 - line.guessesLog10) <= (hasRepeat ? 3e-3 : 1e-9);
        if (line.guesses >= 9223372036854775808.0) {
            same = same && result.guesses == std::numeric_limits<std::int64_t>::max();
        } else {
            const double expected = std::round(line.guesses);
            same = same && std::abs(static_cast<double>(result.guesses) - expected) <= tolerance * expected + 0.5;
        }
        const bool exactTotals = std::abs(result.guessesLog10 - line.guessesLog10) <= 1e-9;
        if (same && sequence != line.sequence) {
            if (exactTotals) {
                ++ties;
            } else {
                same = false;
            }
        } else if (same && !exactTotals) {
            ++repeatRounding;
        }
        if (!same) {
            ++disagreements;
            ADD_FAILURE() << "reference: " << line.guesses << " (log10 " << line.guessesLog10 << ") score "
                          << line.score << " " << line.sequence.join(u", ").toStdString() << "\n   estimator: "
                          << result.guesses << " (log10 " << result.guessesLog10 << ") score " << result.score << " "
                          << sequence.join(u", ").toStdString();
        }
    }
    EXPECT_EQ(disagreements, 0) << "of " << fixture.lines.size() << " passwords";
    // The known differences stay exceptions.
    EXPECT_LE(ties + repeatRounding, static_cast<int>(fixture.lines.size()) / 50);
    RecordProperty("ties", ties);
    RecordProperty("repeatRounding", repeatRounding);
}

}  // namespace
