#include "business_logic/services/foundation/DateTimeValue.h"

#include <gtest/gtest.h>

#include <cstdlib>

// The test environment pins TZ=Europe/Paris.
class DateTimeValueTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_STREQ(std::getenv("TZ"), "Europe/Paris"); }
};

TEST_F(DateTimeValueTest, WritesTheSystemsTexts) {
    struct Case {
        DateTimeValue value;
        const char* text;
    };
    const Case cases[] = {
        // 2026-01-15T10:20:30Z is 11:20:30 in Paris (CET, +1).
        {{1768472430000000LL, false}, "2026-01-15T11:20:30.000"},
        {{1768472430000000LL, true}, "2026-01-15T10:20:30.000Z"},
        {{1768472430123000LL, false}, "2026-01-15T11:20:30.123"},
        {{1768472430123456LL, false}, "2026-01-15T11:20:30.123456"},
        {{1768472430000001LL, true}, "2026-01-15T10:20:30.000001Z"},
        // Summer time: 2026-07-01T10:00:00Z is 12:00 in Paris (CEST, +2).
        {{1782900000000000LL, false}, "2026-07-01T12:00:00.000"},
        {{-1, true}, "1969-12-31T23:59:59.999999Z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.toIso8601(), QString::fromLatin1(c.text));
        auto back = DateTimeValue::fromIso8601(QString::fromLatin1(c.text));
        ASSERT_TRUE(back) << c.text;
        EXPECT_EQ(*back, c.value) << c.text;
    }
}

TEST_F(DateTimeValueTest, ReadsZonesOffsetsAndDatesAlone) {
    struct Case {
        const char* text;
        int64_t us;
        bool utc;
    };
    const Case cases[] = {
        {"2026-01-15", 1768431600000000LL, false},  // local midnight (CET)
        {"2026-01-15T10:20:30+02:00", 1768465230000000LL, true},
        {"2026-01-15T10:20:30-0130", 1768477830000000LL, true},
        {"2026-01-15 10:20:30Z", 1768472430000000LL, true},
        {"2026-01-15T10:20", 1768468800000000LL, false},
        {"2026-01-15T10:20:30.1234567", 1768468830123456LL, false},  // beyond microseconds ignored
        // DST changes in Paris: 2026-03-29 02:00 -> 03:00, 2026-10-25 03:00 -> 02:00.
        {"2026-03-29T01:59:59.000", 1774745999000000LL, false},
        {"2026-03-29T03:00:00.000", 1774746000000000LL, false},
        {"2026-10-25T01:00:00.000", 1792882800000000LL, false},
        {"2026-10-25T04:00:00.000", 1792897200000000LL, false},
    };
    for (const auto& c : cases) {
        auto v = DateTimeValue::fromIso8601(QString::fromLatin1(c.text));
        ASSERT_TRUE(v) << c.text;
        EXPECT_EQ(v->usSinceEpoch, c.us) << c.text;
        EXPECT_EQ(v->isUtc, c.utc) << c.text;
    }
}

TEST_F(DateTimeValueTest, RefusesOutOfRangeFieldsAndJunk) {
    for (const char* text : {"2026-13-01", "2026-00-10", "2026-02-29", "2026-04-31", "2026-01-01T24:00:00",
                             "2026-01-01T10:60", "2026-01-01T10:00:60", "2026-01-01T10:00:00+24:00", "20-01-01",
                             "2026-01-01T", "2026-01-01Tfoo", "", "yesterday", "12026-01-01"}) {
        EXPECT_FALSE(DateTimeValue::fromIso8601(QString::fromLatin1(text))) << text;
    }
    EXPECT_TRUE(DateTimeValue::fromIso8601(QStringLiteral("2024-02-29")));
}

TEST_F(DateTimeValueTest, EqualityNeedsSameInstantAndSameFlag) {
    const DateTimeValue local{1000, false}, utc{1000, true};
    EXPECT_NE(local, utc);
    EXPECT_EQ(local.toUtc(), utc);
    EXPECT_EQ((DateTimeValue{-1500, true}).millisecondsSinceEpoch(), -2);
}
