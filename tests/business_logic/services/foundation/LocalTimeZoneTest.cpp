// Local dates without mktime: the kept offsets against the C library's own
// answers on the days the clocks change, under three zone settings (TZ set to
// Paris, to New York, and unset: the system's zone file).
#include "business_logic/services/foundation/DateTimeValue.h"
#include "business_logic/services/foundation/LocalTimeZone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

struct ZoneSetting {
    const char* label;
    const char* tz;  // nullptr: TZ unset
};

int libcOffset(int64_t utcSeconds) {
    const std::time_t t = static_cast<std::time_t>(utcSeconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    return static_cast<int>(tm.tm_gmtoff);
}

// The instant of a local time by its definition: the earliest instant whose
// local reading it is; for a time skipped by a change, the reading with the
// offset in force before the change.
int64_t expectedUtc(int64_t local) {
    std::vector<int64_t> readings;
    for (int64_t t = local - 16 * 3600; t <= local + 16 * 3600; t += 900)
        for (int64_t candidate : {local - libcOffset(t)})
            if (candidate + libcOffset(candidate) == local) readings.push_back(candidate);
    if (!readings.empty()) return *std::min_element(readings.begin(), readings.end());
    return local - libcOffset(local - 16 * 3600);
}

// Days (as UTC midnights) on which the offset changes, in the given years.
std::vector<int64_t> changeDays(int fromYear, int toYear) {
    std::vector<int64_t> days;
    const int64_t first = DateTimeValue::fromUtcFields(fromYear, 1, 1)->usSinceEpoch / 1'000'000;
    const int64_t last = DateTimeValue::fromUtcFields(toYear + 1, 1, 1)->usSinceEpoch / 1'000'000;
    for (int64_t day = first; day < last; day += 86400)
        if (libcOffset(day) != libcOffset(day + 86400)) days.push_back(day);
    return days;
}

class LocalTimeZoneTest : public ::testing::TestWithParam<ZoneSetting> {
protected:
    void SetUp() override {
        const char* tz = GetParam().tz;
        if (tz) {
            setenv("TZ", tz, 1);
        } else {
            unsetenv("TZ");
        }
        LocalTimeZone::localZoneChanged();
    }
    void TearDown() override {
        setenv("TZ", "Europe/Paris", 1);
        LocalTimeZone::localZoneChanged();
    }

    // Change days in a few eras of the zone's rules, and two ordinary days.
    static std::vector<int64_t> daysToCheck() {
        std::vector<int64_t> days;
        for (const auto& [from, to] : {std::pair{1975, 1977}, std::pair{2006, 2008}, std::pair{2025, 2027}}) {
            const auto found = changeDays(from, to);
            days.insert(days.end(), found.begin(), found.end());
        }
        days.push_back(DateTimeValue::fromUtcFields(2026, 1, 15)->usSinceEpoch / 1'000'000);
        days.push_back(DateTimeValue::fromUtcFields(1969, 12, 31)->usSinceEpoch / 1'000'000);
        return days;
    }
};

TEST_P(LocalTimeZoneTest, OffsetsAreTheCLibrarysOnEveryMinuteOfChangeDays) {
    for (const int64_t day : daysToCheck()) {
        for (int64_t t = day - 6 * 3600; t < day + 30 * 3600; t += 60)
            ASSERT_EQ(LocalTimeZone::offsetAt(t), libcOffset(t)) << "at " << t;
    }
}

TEST_P(LocalTimeZoneTest, LocalTimesReadAsTheirFirstOccurrenceAndSkippedOnesMoveForward) {
    for (const int64_t day : daysToCheck()) {
        for (int64_t local = day - 6 * 3600; local < day + 30 * 3600; local += 60)
            ASSERT_EQ(LocalTimeZone::toUtcSeconds(local), expectedUtc(local)) << "local " << local;
    }
}

TEST_P(LocalTimeZoneTest, DatesRoundTripAcrossChangeDays) {
    for (const int64_t day : daysToCheck()) {
        for (int64_t t = day - 6 * 3600; t < day + 30 * 3600; t += 7 * 60 + 1) {
            const DateTimeValue value{t * 1'000'000 + 250'000, false};
            const QString text = value.toIso8601();
            const auto back = DateTimeValue::fromIso8601(text);
            ASSERT_TRUE(back) << text.toStdString();
            // Every text reads back to itself; the value too, except the second
            // occurrence of a repeated local time, which reads as the first.
            ASSERT_EQ(back->toIso8601(), text);
            const int64_t local = t + libcOffset(t);
            ASSERT_EQ(back->usSinceEpoch, expectedUtc(local) * 1'000'000 + 250'000) << text.toStdString();
            if (expectedUtc(local) == t) {
                ASSERT_EQ(*back, value) << text.toStdString();
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Zones, LocalTimeZoneTest,
                         ::testing::Values(ZoneSetting{"Paris", "Europe/Paris"},
                                           ZoneSetting{"NewYork", "America/New_York"}, ZoneSetting{"Unset", nullptr}),
                         [](const ::testing::TestParamInfo<ZoneSetting>& info) { return std::string(info.param.label); });

// The hour the clocks go back and the hour they skip, in zones that change
// their offset; each case sets its zone: by name, and by the path of its zone
// file (as the system's own zone is read when TZ is unset).
TEST(LocalTimeZoneChange, TheRepeatedHourReadsAsItsFirstOccurrenceAndTheSkippedHourMovesForward) {
    struct Case {
        const char* tz;
        const char* repeated;
        int64_t firstOccurrence;
        const char* skipped;
        const char* skippedReadAs;
    };
    // Paris: back at 03:00 on 2026-10-25, forward at 02:00 on 2026-03-29.
    // New York: back at 02:00 on 2026-11-01, forward at 02:00 on 2026-03-08.
    const Case cases[] = {
        {"Europe/Paris", "2026-10-25T02:30:00.000", 1792888200, "2026-03-29T02:30:00.000", "2026-03-29T03:30:00.000"},
        {":/usr/share/zoneinfo/Europe/Paris", "2026-10-25T02:30:00.000", 1792888200, "2026-03-29T02:30:00.000",
         "2026-03-29T03:30:00.000"},
        {"America/New_York", "2026-11-01T01:30:00.000", 1793511000, "2026-03-08T02:30:00.000",
         "2026-03-08T03:30:00.000"},
    };
    struct BackToParis {
        ~BackToParis() {
            setenv("TZ", "Europe/Paris", 1);
            LocalTimeZone::localZoneChanged();
        }
    } backToParis;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tz);
        setenv("TZ", c.tz, 1);
        LocalTimeZone::localZoneChanged();
        ASSERT_EQ(libcOffset(c.firstOccurrence), libcOffset(c.firstOccurrence + 3600) + 3600) << "no change there";
        const QString repeated = QString::fromLatin1(c.repeated);
        const auto read = DateTimeValue::fromIso8601(repeated);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->usSinceEpoch, c.firstOccurrence * 1'000'000);
        const DateTimeValue second{(c.firstOccurrence + 3600) * 1'000'000, false};
        EXPECT_EQ(second.toIso8601(), repeated);
        const auto skipped = DateTimeValue::fromIso8601(QString::fromLatin1(c.skipped));
        ASSERT_TRUE(skipped);
        EXPECT_EQ(skipped->toIso8601(), QString::fromLatin1(c.skippedReadAs));
    }
}

TEST(LocalTimeZoneChange, ANewZoneIsReadWhenAnnounced) {
    const QString text = QStringLiteral("2026-07-01T12:00:00.000");
    setenv("TZ", "Europe/Paris", 1);
    LocalTimeZone::localZoneChanged();
    const auto inParis = DateTimeValue::fromIso8601(text);
    setenv("TZ", "America/New_York", 1);
    LocalTimeZone::localZoneChanged();
    const auto inNewYork = DateTimeValue::fromIso8601(text);
    const DateTimeValue noon{inParis->usSinceEpoch, false};
    const QString noonInNewYork = noon.toIso8601();
    setenv("TZ", "Europe/Paris", 1);
    LocalTimeZone::localZoneChanged();
    ASSERT_TRUE(inParis && inNewYork);
    EXPECT_EQ(inNewYork->usSinceEpoch - inParis->usSinceEpoch, 6LL * 3600 * 1'000'000);
    EXPECT_EQ(noonInNewYork, QStringLiteral("2026-07-01T06:00:00.000"));
    EXPECT_EQ(DateTimeValue::fromIso8601(text)->usSinceEpoch, inParis->usSinceEpoch);
}

}  // namespace
