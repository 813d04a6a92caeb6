#pragma once

// Guess estimates of the strength estimator: the estimate of each match and the
// minimum-guesses search that picks the cheapest sequence of matches covering
// a password. Pure computation; the reference year comes with each call.

#include "business_logic/password_strength/Match.h"

#include <QString>

#include <cstdint>
#include <vector>

// The outcome of the minimum-guesses search.
struct GuessSequence {
    std::int64_t guesses = 1; // the minimum rounded to an integer, clamped to the 64-bit range
    double guessesLog10 = 0;  // base-10 logarithm of the unrounded minimum
    std::vector<PasswordMatch> sequence; // in password order, covering every character once
};

class Scoring {
public:
    static constexpr double bruteforceCardinality = 10;
    static constexpr double minGuessesBeforeGrowingSequence = 10000;
    static constexpr double minSubmatchGuessesSingleChar = 10;
    static constexpr double minSubmatchGuessesMultiChar = 50;
    static constexpr int minYearSpace = 20;

    // The current calendar year (local time), read once at first use.
    static int currentReferenceYear();

    // Starting positions and average degree of the qwerty graph (keyboards) and of
    // the keypad graph (every other graph), computed once from the built-in graphs.
    static int keyboardStartingPositions();
    static double keyboardAverageDegree();
    static int keypadStartingPositions();
    static double keypadAverageDegree();

    // The cheapest sequence of non-overlapping matches covering the password, gaps
    // filled with brute-force matches. Matches whose end lies past the password
    // are ignored. The matches' guesses are estimated (and cached) on the way.
    static GuessSequence mostGuessableMatchSequence(const QString& password, std::vector<PasswordMatch> matches,
                                                    int referenceYear);

    // The match's guesses: the cached value, else the pattern's estimate (at
    // least 1 for a match over the whole password, else 10 for one character and
    // 50 for more), stored in the match with its logarithm.
    static double estimateGuesses(PasswordMatch& match, int passwordLength, int referenceYear);

    static double bruteforceGuesses(int tokenLength);
    static double dictionaryGuesses(PasswordMatch& match); // also stores base and variations
    static double spatialGuesses(const PasswordMatch& match);
    static double repeatGuesses(const PasswordMatch& match);
    static double sequenceGuesses(const PasswordMatch& match);
    static double regexGuesses(const PasswordMatch& match, int referenceYear);
    static double dateGuesses(const PasswordMatch& match, int referenceYear);
    static double uppercaseVariations(const PasswordMatch& match);
    static double l33tVariations(const PasswordMatch& match);

    static double nCk(double n, double k);
    static double factorial(int n);
    static double log10(double x);

    // A guess count as an integer: rounded to the nearest, and INT64_MAX for a
    // value at or beyond the 64-bit range or not finite.
    static std::int64_t roundGuesses(double guesses);
};
