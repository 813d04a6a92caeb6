#pragma once

// The matchers of the strength estimator: every pattern of a password that an
// attacker could exploit, as PasswordMatch records.
//
// Matching is pure computation: the tables it reads (dictionaries, graphs,
// substitutions, expressions) and the per-evaluation inputs (the user-input
// dictionary, the reference year) all come in a MatchingContext, so that
// evaluations can run on any thread, several at a time.

#include "business_logic/password_strength/AdjacencyGraph.h"
#include "business_logic/password_strength/Match.h"
#include "business_logic/password_strength/RankedDictionary.h"

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>
#include <vector>

// One letter of a substitution table and the characters typed for it, in order.
struct L33tTableEntry {
    QChar letter;
    QList<QChar> substitutes;

    friend bool operator==(const L33tTableEntry&, const L33tTableEntry&) = default;
};
using L33tTable = std::vector<L33tTableEntry>;

// A substitution map (substitute -> letter) in insertion order.
using L33tSubstitutionMap = std::vector<L33tSubstitution>;

struct NamedExpression {
    QString name;
    QRegularExpression expression;
};
using RegexTable = std::vector<NamedExpression>;

// The minimum-guesses search over the matches of a repeated unit: its guesses
// and the chosen sequence. Supplied by the scoring side.
struct BaseSequence {
    double guesses = 0;
    std::vector<PasswordMatch> sequence;
};
using BaseSequenceSearch = std::function<BaseSequence(const QString& unit, std::vector<PasswordMatch> unitMatches)>;

struct DayMonthYear {
    int day = 0;
    int month = 0;
    int year = 0;

    friend bool operator==(const DayMonthYear&, const DayMonthYear&) = default;
};

struct DayMonth {
    int day = 0;
    int month = 0;

    friend bool operator==(const DayMonth&, const DayMonth&) = default;
};

struct MatchingContext {
    // In matching order; the user's words for this evaluation ("user_inputs")
    // are appended as one more dictionary by the caller.
    RankedDictionaryList dictionaries;
    AdjacencyGraphList graphs;
    L33tTable l33tTable;   // Matching::defaultL33tTable() for the estimator
    RegexTable regexen;    // Matching::defaultRegexen() for the estimator
    int referenceYear = 0; // dates nearest to this year are preferred
    // Used by the repeat matcher; without it base_guesses stays 0 and
    // base_matches empty.
    BaseSequenceSearch baseSequenceSearch;
};

class Matching {
public:
    // omnimatch looks at the first maxMatchedLength UTF-16 code units of a
    // password only: every match it returns ends before this index. This bounds
    // the work for long texts (the dictionary and l33t matchers are quadratic);
    // the evaluation rates a longer text by its first maxMatchedLength units
    // (or as copies of one unit), never counting the rest as brute force.
    static constexpr int maxMatchedLength = 100;

    // The l33t matcher reads the password through at most this many
    // substitution maps. The default table yields at most 736 of them, so the
    // bound only limits larger tables given by callers.
    static constexpr int maxL33tSubstitutionMaps = 1024;

    static const L33tTable& defaultL33tTable();
    static const RegexTable& defaultRegexen();

    // Lower case of each UTF-16 code unit (each code point for a surrogate pair),
    // keeping the length so that positions stay valid.
    static QString toLowerCase(QStringView text);

    // Every match of the eight matchers over the first maxMatchedLength code
    // units of the password, sorted.
    static std::vector<PasswordMatch> omnimatch(const QString& password, const MatchingContext& context);

    static std::vector<PasswordMatch> dictionaryMatch(const QString& password, const RankedDictionaryList& dictionaries);
    static std::vector<PasswordMatch> reverseDictionaryMatch(const QString& password,
                                                             const RankedDictionaryList& dictionaries);
    static std::vector<PasswordMatch> l33tMatch(const QString& password, const RankedDictionaryList& dictionaries,
                                                const L33tTable& table);
    static std::vector<PasswordMatch> spatialMatch(const QString& password, const AdjacencyGraphList& graphs);
    static std::vector<PasswordMatch> spatialMatchHelper(const QString& password, const AdjacencyGraph& graph);
    static std::vector<PasswordMatch> repeatMatch(const QString& password, const MatchingContext& context);
    static std::vector<PasswordMatch> sequenceMatch(const QString& password);
    static std::vector<PasswordMatch> regexMatch(const QString& password, const RegexTable& regexen);
    static std::vector<PasswordMatch> dateMatch(const QString& password, int referenceYear);

    // The letters of the table with only the substitutes found in the password.
    static L33tTable relevantL33tSubtable(const QString& password, const L33tTable& table);
    // Every way to read the substitutes of the table, as maps. The collection is
    // cut to its first `limit` lists after each letter.
    static std::vector<L33tSubstitutionMap> enumerateL33tSubs(const L33tTable& table,
                                                              int limit = maxL33tSubstitutionMaps);
    // The text with every substitute of the map replaced by its letter.
    static QString translate(QStringView text, const L33tSubstitutionMap& map);

    static std::optional<DayMonthYear> mapIntsToDmy(int first, int second, int third);
    static std::optional<DayMonth> mapIntsToDm(int first, int second);
};
