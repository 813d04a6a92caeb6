#pragma once

// Attack-time estimates and the 0-4 score of a guess count.

#include <QString>

#include <cstdint>

// One value per attack scenario, in this order.
template <typename T>
struct CrackTimes {
    T onlineThrottling100PerHour{};       // "online_throttling_100_per_hour"
    T onlineNoThrottling10PerSecond{};    // "online_no_throttling_10_per_second"
    T offlineSlowHashing1e4PerSecond{};   // "offline_slow_hashing_1e4_per_second"
    T offlineFastHashing1e10PerSecond{};  // "offline_fast_hashing_1e10_per_second"

    // The value of a scenario by its name; nullptr for an unknown name.
    const T* byName(QStringView scenario) const
    {
        if (scenario == u"online_throttling_100_per_hour") return &onlineThrottling100PerHour;
        if (scenario == u"online_no_throttling_10_per_second") return &onlineNoThrottling10PerSecond;
        if (scenario == u"offline_slow_hashing_1e4_per_second") return &offlineSlowHashing1e4PerSecond;
        if (scenario == u"offline_fast_hashing_1e10_per_second") return &offlineFastHashing1e10PerSecond;
        return nullptr;
    }

    friend bool operator==(const CrackTimes&, const CrackTimes&) = default;
};

struct AttackTimes {
    CrackTimes<double> crackTimesSeconds;
    CrackTimes<QString> crackTimesDisplay;
    int score = 0;
};

class TimeEstimates {
public:
    static AttackTimes estimateAttackTimes(std::int64_t guesses);

    // 0 below 1,005 guesses, 1 below 1,000,005, 2 below 100,000,005,
    // 3 below 10,000,000,005, else 4.
    static int guessesToScore(std::int64_t guesses);

    // "less than a second", "<n> second(s)" ... "<n> year(s)", "centuries";
    // a month is 31 days and a year 12 such months.
    static QString displayTime(double seconds);
};
