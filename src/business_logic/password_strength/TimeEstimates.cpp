/*
 * Converts a guess count into four crack times in seconds, their display texts and a score from 0
 * to 4. The seconds are filled in first because the texts are derived from them, while the score
 * depends on the integer count alone.
 */
#include "business_logic/password_strength/TimeEstimates.h"

#include <cmath>

AttackTimes TimeEstimates::estimateAttackTimes(std::int64_t guesses)
{
    const double g = static_cast<double>(guesses);
    AttackTimes times;
    // Each divisor is a rate in guesses per second, given in field order: 1000 guesses at 100 per
    // hour take 36000 seconds, shown as "10 hours".
    times.crackTimesSeconds = {
        g / (100.0 / 3600.0),
        g / 10.0,
        g / 1e4,
        g / 1e10,
    };
    const auto& s = times.crackTimesSeconds;
    times.crackTimesDisplay = {
        displayTime(s.onlineThrottling100PerHour),
        displayTime(s.onlineNoThrottling10PerSecond),
        displayTime(s.offlineSlowHashing1e4PerSecond),
        displayTime(s.offlineFastHashing1e10PerSecond),
    };
    times.score = guessesToScore(guesses);
    return times;
}

int TimeEstimates::guessesToScore(std::int64_t guesses)
{
    // Shifts each threshold up slightly: 1004 guesses still score 0 and 1005 score 1.
    constexpr std::int64_t delta = 5;
    if (guesses < 1'000 + delta) return 0;
    if (guesses < 1'000'000 + delta) return 1;
    if (guesses < 100'000'000 + delta) return 2;
    if (guesses < 10'000'000'000 + delta) return 3;
    return 4;
}

QString TimeEstimates::displayTime(double seconds)
{
    constexpr double minute = 60;
    constexpr double hour = minute * 60;
    constexpr double day = hour * 24;
    constexpr double month = day * 31;
    constexpr double year = month * 12;
    constexpr double century = year * 100;

    // Not below one century: also what a value that is not a number shows.
    if (!(seconds < century)) return QStringLiteral("centuries");
    if (seconds < 1) return QStringLiteral("less than a second");
    const auto text = [](double value, const char* unit) {
        // Rounding comes after the unit is chosen, so 59.6 seconds reads "60 seconds" rather than
        // "1 minute", and 90 seconds reads "2 minutes".
        const auto n = static_cast<long long>(std::round(value)); // halves away from zero
        QString result = QString::number(n) + u' ' + QLatin1StringView(unit);
        if (n != 1) result += u's';
        return result;
    };
    if (seconds < minute) return text(seconds, "second");
    if (seconds < hour) return text(seconds / minute, "minute");
    if (seconds < day) return text(seconds / hour, "hour");
    if (seconds < month) return text(seconds / day, "day");
    if (seconds < year) return text(seconds / month, "month");
    return text(seconds / year, "year");
}
