#pragma once

// One pattern found in a password by the strength estimator's matchers, later
// completed by the guess estimates of the scoring side.
//
// Positions are indexes of UTF-16 code units into the password; `i` and `j` are
// inclusive, so `token` is password.mid(i, j - i + 1).

#include <QChar>
#include <QString>
#include <QVariant>

#include <optional>
#include <utility>
#include <vector>

enum class MatchPattern {
    dictionary,
    spatial,
    repeat,
    sequence,
    regex,
    date,
    bruteforce, // filler matches made by the minimum-guesses search
};

// "dictionary", "spatial", "repeat", "sequence", "regex", "date", "bruteforce".
QString matchPatternName(MatchPattern pattern);

// One substitution of a l33t match: the substitute character typed in the
// password and the letter it stands for. Kept in a list to keep the order of
// the substitution map that produced the match.
struct L33tSubstitution {
    QChar substitute;
    QChar letter;

    friend bool operator==(const L33tSubstitution&, const L33tSubstitution&) = default;
};

struct PasswordMatch {
    // Filled by every matcher.
    MatchPattern pattern = MatchPattern::bruteforce;
    int i = 0;
    int j = 0;
    QString token; // the characters from i through j, as typed

    // Dictionary matches (plain, reversed, l33t).
    QString matchedWord; // the dictionary entry (lower case)
    int rank = 0;        // 1-based position of the entry in its list
    QString dictionaryName;
    bool reversed = false;
    bool l33t = false;

    // Filled by scoring: cached estimate of this match.
    std::optional<double> guesses;
    double guessesLog10 = 0;

    // Repeat: guesses of the repeated unit; dictionary: set to `rank` by scoring.
    double baseGuesses = 0;
    int repeatCount = 0;

    // Sequence.
    bool ascending = false;

    // Regex: name of the expression and the full matched text.
    QString regexName;
    QString regexMatch;

    // Date.
    int year = 0;
    int month = 0;
    int day = 0;
    QString separator; // "" for a date written without separator

    // Spatial.
    QString graph;
    int turns = 0;
    int shiftedCount = 0;

    // Dictionary, filled by scoring.
    double uppercaseVariations = 0;
    double l33tVariations = 0;

    // L33t: the pairs of the substitution map used in the token, in the map's order.
    std::vector<L33tSubstitution> sub;

    // Repeat: the repeated unit and the cheapest sequence of matches found for it.
    QString baseToken;
    std::vector<PasswordMatch> baseMatches;

    // L33t: the pairs of `sub` as "s -> l", joined with ", ".
    QString subDisplay;

    // Sequence: "lower", "upper", "digits" or "unicode"; 26, or 10 for digits.
    QString sequenceName;
    int sequenceSpace = 0;

    // Number of UTF-16 code units of the token.
    int length() const { return j - i + 1; }

    // Reads a field by its snake_case name ("matched_word", "shifted_count", ...).
    // Any other key, and an optional field not set, yields nothing.
    std::optional<QVariant> field(const QString& key) const;
};

Q_DECLARE_METATYPE(PasswordMatch)

// The matches ordered by i, then j, both ascending; equal positions keep their order.
void sortMatches(std::vector<PasswordMatch>& matches);
