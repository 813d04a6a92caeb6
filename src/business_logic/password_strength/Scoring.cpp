#include "business_logic/password_strength/Scoring.h"

#include "business_logic/password_strength/StrengthData.h"

#include <QDate>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <stdexcept>

namespace {

bool isAsciiUpper(QChar c) { return c.unicode() >= u'A' && c.unicode() <= u'Z'; }
bool isAsciiLower(QChar c) { return c.unicode() >= u'a' && c.unicode() <= u'z'; }
bool isAsciiDigit(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }

// The four capitalisation patterns, on ASCII letters:
// ^[A-Z][^A-Z]+$, ^[^A-Z]+[A-Z]$, ^[^a-z]+$ and ^[^A-Z]+$.
bool startUpper(const QString& t)
{
    return t.size() >= 2 && isAsciiUpper(t.front()) && std::none_of(t.begin() + 1, t.end(), isAsciiUpper);
}
bool endUpper(const QString& t)
{
    return t.size() >= 2 && isAsciiUpper(t.back()) && std::none_of(t.begin(), t.end() - 1, isAsciiUpper);
}
bool allUpper(const QString& t) { return !t.isEmpty() && std::none_of(t.begin(), t.end(), isAsciiLower); }
bool allLower(const QString& t) { return !t.isEmpty() && std::none_of(t.begin(), t.end(), isAsciiUpper); }

struct GraphConstants {
    int keyboardStartingPositions = 0;
    double keyboardAverageDegree = 0;
    int keypadStartingPositions = 0;
    double keypadAverageDegree = 0;
};

const GraphConstants& graphConstants()
{
    static const GraphConstants constants = [] {
        const auto qwerty = StrengthData::graph(u"qwerty");
        const auto keypad = StrengthData::graph(u"keypad");
        if (!qwerty || !keypad) throw std::logic_error("strength estimator graphs missing");
        return GraphConstants{qwerty->keyCount(), qwerty->averageDegree(), keypad->keyCount(),
                              keypad->averageDegree()};
    }();
    return constants;
}

// One candidate of the search: the best sequence of `length` matches found so
// far that ends at some index, its last match, product of guesses and total.
struct Candidate {
    int length = 0;
    const PasswordMatch* match = nullptr; // nullptr for a brute-force match
    int start = 0;                        // index of the last match's first character
    double pi = 0;
    double g = 0;
};

// Candidates at one end index, in insertion order (a replaced length keeps its place).
using Candidates = std::vector<Candidate>;

const Candidate* findLength(const Candidates& candidates, int length)
{
    for (const Candidate& c : candidates) {
        if (c.length == length) return &c;
    }
    return nullptr;
}

}  // namespace

int Scoring::currentReferenceYear()
{
    static const int year = QDate::currentDate().year();
    return year;
}

int Scoring::keyboardStartingPositions() { return graphConstants().keyboardStartingPositions; }
double Scoring::keyboardAverageDegree() { return graphConstants().keyboardAverageDegree; }
int Scoring::keypadStartingPositions() { return graphConstants().keypadStartingPositions; }
double Scoring::keypadAverageDegree() { return graphConstants().keypadAverageDegree; }

double Scoring::nCk(double n, double k)
{
    if (k > n) return 0;
    if (k == 0) return 1;
    double r = 1;
    for (double d = 1; d <= k; ++d) {
        r *= n;
        r /= d;
        n -= 1;
    }
    return r;
}

double Scoring::factorial(int n)
{
    double f = 1;
    for (int i = 2; i <= n; ++i) f *= i;
    return f;
}

double Scoring::log10(double x)
{
    return std::log(x) / std::log(10.0);
}

std::int64_t Scoring::roundGuesses(double guesses)
{
    // 2^63 is exactly representable; every double below it rounds into range.
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(guesses) || guesses >= limit) return std::numeric_limits<std::int64_t>::max();
    if (guesses <= 0) return 0;
    return std::llround(guesses);
}

double Scoring::bruteforceGuesses(int tokenLength)
{
    double guesses = std::pow(bruteforceCardinality, tokenLength);
    // Beyond the double range the count stays at the largest finite value.
    if (std::isinf(guesses)) guesses = std::numeric_limits<double>::max();
    const double minimum = tokenLength == 1 ? minSubmatchGuessesSingleChar + 1 : minSubmatchGuessesMultiChar + 1;
    return std::max(guesses, minimum);
}

double Scoring::dictionaryGuesses(PasswordMatch& match)
{
    match.baseGuesses = match.rank;
    match.uppercaseVariations = std::round(uppercaseVariations(match));
    match.l33tVariations = l33tVariations(match);
    const double reversedVariations = match.reversed ? 2 : 1;
    return match.baseGuesses * match.uppercaseVariations * match.l33tVariations * reversedVariations;
}

double Scoring::spatialGuesses(const PasswordMatch& match)
{
    double s = 0;
    double d = 0;
    if (match.graph == u"qwerty" || match.graph == u"dvorak") {
        s = keyboardStartingPositions();
        d = keyboardAverageDegree();
    } else {
        s = keypadStartingPositions();
        d = keypadAverageDegree();
    }
    double guesses = 0;
    const int length = static_cast<int>(match.token.size());
    const int turns = match.turns;
    for (int i = 2; i <= length; ++i) {
        const int possibleTurns = std::min(turns, i - 1);
        for (int j = 1; j <= possibleTurns; ++j) {
            guesses += nCk(i - 1, j - 1) * s * std::pow(d, j);
        }
    }
    if (match.shiftedCount > 0) {
        const int shifted = match.shiftedCount;
        const int unshifted = length - shifted;
        if (unshifted == 0) {
            guesses *= 2;
        } else {
            double variations = 0;
            for (int i = 1; i <= std::min(shifted, unshifted); ++i) variations += nCk(shifted + unshifted, i);
            guesses *= std::round(variations);
        }
    }
    return guesses;
}

double Scoring::repeatGuesses(const PasswordMatch& match)
{
    return match.baseGuesses * match.repeatCount;
}

double Scoring::sequenceGuesses(const PasswordMatch& match)
{
    double base = 26;
    if (!match.token.isEmpty()) {
        const QChar first = match.token.front();
        if (QStringView(u"aAzZ019").contains(first)) {
            base = 4;
        } else if (isAsciiDigit(first)) {
            base = 10;
        }
    }
    if (!match.ascending) base *= 2;
    return base * static_cast<double>(match.token.size());
}

double Scoring::regexGuesses(const PasswordMatch& match, int referenceYear)
{
    if (match.regexName == u"recent_year") {
        bool ok = false;
        const int year = match.regexMatch.toInt(&ok);
        const int space = ok ? std::abs(year - referenceYear) : minYearSpace;
        return std::max(space, minYearSpace);
    }
    // No other expression is defined; an unknown one counts as brute force.
    return bruteforceGuesses(static_cast<int>(match.token.size()));
}

double Scoring::dateGuesses(const PasswordMatch& match, int referenceYear)
{
    const int yearSpace = std::max(std::abs(match.year - referenceYear), minYearSpace);
    double guesses = yearSpace * 365.0;
    if (!match.separator.isEmpty()) guesses *= 4;
    return guesses;
}

double Scoring::uppercaseVariations(const PasswordMatch& match)
{
    const QString& word = match.token;
    if (allLower(word) || word.toLower() == word) return 1;
    if (startUpper(word) || endUpper(word) || allUpper(word)) return 2;
    const auto upper = std::count_if(word.begin(), word.end(), isAsciiUpper);
    const auto lower = std::count_if(word.begin(), word.end(), isAsciiLower);
    double variations = 0;
    for (qsizetype i = 1; i <= std::min(upper, lower); ++i) {
        variations += nCk(static_cast<double>(upper + lower), static_cast<double>(i));
    }
    return variations;
}

double Scoring::l33tVariations(const PasswordMatch& match)
{
    if (!match.l33t) return 1;
    double variations = 1;
    const QString lowered = match.token.toLower();
    for (const L33tSubstitution& pair : match.sub) {
        const auto substituted = lowered.count(pair.substitute);
        const auto unsubstituted = lowered.count(pair.letter);
        if (substituted == 0 || unsubstituted == 0) {
            variations *= 2;
        } else {
            double possibilities = 0;
            for (qsizetype i = 1; i <= std::min(substituted, unsubstituted); ++i) {
                possibilities += nCk(static_cast<double>(substituted + unsubstituted), static_cast<double>(i));
            }
            variations *= std::round(possibilities);
        }
    }
    return variations;
}

double Scoring::estimateGuesses(PasswordMatch& match, int passwordLength, int referenceYear)
{
    if (match.guesses) return *match.guesses;
    const int length = static_cast<int>(match.token.size());
    double minimum = 1;
    if (length < passwordLength) {
        minimum = length == 1 ? minSubmatchGuessesSingleChar : minSubmatchGuessesMultiChar;
    }
    double guesses = 0;
    switch (match.pattern) {
    case MatchPattern::bruteforce: guesses = bruteforceGuesses(length); break;
    case MatchPattern::dictionary: guesses = dictionaryGuesses(match); break;
    case MatchPattern::spatial: guesses = spatialGuesses(match); break;
    case MatchPattern::repeat: guesses = repeatGuesses(match); break;
    case MatchPattern::sequence: guesses = sequenceGuesses(match); break;
    case MatchPattern::regex: guesses = regexGuesses(match, referenceYear); break;
    case MatchPattern::date: guesses = dateGuesses(match, referenceYear); break;
    }
    // std::max keeps the floor when an estimate is not a number.
    match.guesses = std::max(minimum, guesses);
    match.guessesLog10 = log10(*match.guesses);
    return *match.guesses;
}

GuessSequence Scoring::mostGuessableMatchSequence(const QString& password, std::vector<PasswordMatch> matches,
                                                  int referenceYear)
{
    const int n = static_cast<int>(password.size());
    GuessSequence result;
    if (n == 0) return result; // guesses 1, logarithm 0, empty sequence

    std::vector<std::vector<PasswordMatch*>> matchesByJ(static_cast<std::size_t>(n));
    for (PasswordMatch& m : matches) {
        if (m.i >= 0 && m.i <= m.j && m.j < n) matchesByJ[static_cast<std::size_t>(m.j)].push_back(&m);
    }
    for (auto& group : matchesByJ) {
        std::stable_sort(group.begin(), group.end(),
                         [](const PasswordMatch* a, const PasswordMatch* b) { return a->i < b->i; });
    }

    std::vector<Candidates> optimal(static_cast<std::size_t>(n));

    // Factors that depend only on a length, computed once per search: brute force
    // of each token length, and the factorial and additive penalty of each number
    // of matches (at most n + 1 are ever asked for).
    std::vector<double> bruteforce(static_cast<std::size_t>(n) + 1);
    std::vector<double> factorials(static_cast<std::size_t>(n) + 2);
    std::vector<double> penalties(static_cast<std::size_t>(n) + 2);
    for (int len = 1; len <= n; ++len) bruteforce[static_cast<std::size_t>(len)] = bruteforceGuesses(len);
    factorials[0] = 1;
    for (int l = 1; l <= n + 1; ++l) {
        // factorial(l), one product at a time
        factorials[static_cast<std::size_t>(l)] = factorials[static_cast<std::size_t>(l) - 1] * (l < 2 ? 1 : l);
        penalties[static_cast<std::size_t>(l)] = std::pow(minGuessesBeforeGrowingSequence, l - 1);
    }

    // Stores the candidate unless a sequence of at most `length` matches ending at
    // the same index is already at least as cheap.
    const auto consider = [&](int i, int k, int length, double guesses, const PasswordMatch* match) {
        double pi = guesses;
        if (length > 1) pi *= findLength(optimal[static_cast<std::size_t>(i - 1)], length - 1)->pi;
        const double g =
            factorials[static_cast<std::size_t>(length)] * pi + penalties[static_cast<std::size_t>(length)];
        Candidates& here = optimal[static_cast<std::size_t>(k)];
        for (const Candidate& competing : here) {
            if (competing.length > length) continue;
            if (competing.g <= g) return;
        }
        for (Candidate& existing : here) {
            if (existing.length == length) {
                existing = {length, match, i, pi, g};
                return;
            }
        }
        here.push_back({length, match, i, pi, g});
    };

    const auto update = [&](PasswordMatch& m, int length) {
        consider(m.i, m.j, length, estimateGuesses(m, n, referenceYear), &m);
    };

    // Brute-force matches stay implicit (no match record) until the unwinding;
    // their estimate is always above the floors.
    const auto bruteforceUpdate = [&](int i, int k, int length) {
        consider(i, k, length, bruteforce[static_cast<std::size_t>(k - i + 1)], nullptr);
    };

    std::vector<int> endsWithMatch; // final indexes holding a candidate whose last match is not brute force
    for (int k = 0; k < n; ++k) {
        for (PasswordMatch* m : matchesByJ[static_cast<std::size_t>(k)]) {
            if (m->i > 0) {
                // Lengths stored before the match's start (an index already final).
                for (const Candidate& c : optimal[static_cast<std::size_t>(m->i - 1)]) update(*m, c.length + 1);
            } else {
                update(*m, 1);
            }
        }
        bruteforceUpdate(0, k, 1);
        // A brute-force match from each later start s, after each sequence ending at
        // s - 1 whose last match is not brute force (never two in a row); indexes
        // holding only brute-force candidates are skipped, in increasing order.
        for (const int end : endsWithMatch) {
            for (const Candidate& c : optimal[static_cast<std::size_t>(end)]) {
                if (c.match == nullptr) continue;
                bruteforceUpdate(end + 1, k, c.length + 1);
            }
        }
        const Candidates& done = optimal[static_cast<std::size_t>(k)];
        if (std::any_of(done.begin(), done.end(), [](const Candidate& c) { return c.match != nullptr; })) {
            endsWithMatch.push_back(k);
        }
    }

    // Unwind from the cheapest candidate at the last index (the first stored among equals).
    const Candidates& last = optimal.back();
    const Candidate* best = &last.front();
    for (const Candidate& c : last) {
        if (c.g < best->g) best = &c;
    }
    const double minimum = best->g;
    int k = n - 1;
    int length = best->length;
    std::vector<PasswordMatch> chosen;
    while (k >= 0) {
        const Candidate* c = findLength(optimal[static_cast<std::size_t>(k)], length);
        if (c->match) {
            chosen.push_back(*c->match);
        } else {
            PasswordMatch& bf = chosen.emplace_back();
            bf.pattern = MatchPattern::bruteforce;
            bf.i = c->start;
            bf.j = k;
            bf.token = password.mid(c->start, k - c->start + 1);
            bf.guesses = bruteforce[static_cast<std::size_t>(k - c->start + 1)];
            bf.guessesLog10 = log10(*bf.guesses);
        }
        k = c->start - 1;
        --length;
    }
    result.sequence.assign(std::make_move_iterator(chosen.rbegin()), std::make_move_iterator(chosen.rend()));
    result.guesses = roundGuesses(minimum);
    result.guessesLog10 = log10(minimum);
    return result;
}
