/*
 * Checks how instants are written as ISO 8601 texts and read back, from a QString and from UTF-8
 * bytes. Fixed tables pin the written forms, zone offsets, daylight-saving changes and refusals. A
 * pattern-based reader kept here serves as the reference: randomly edited texts go through it and
 * through both fromIso8601 overloads, and the three results must agree, refusals included. The
 * fixture checks the time zone before each test, because the expected local values hold only for
 * Paris.
 */
#include "business_logic/services/foundation/DateTimeValue.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The reader as it was written first, on a regular expression: the reader of
// the text's characters or bytes must accept exactly the texts it accepted and
// read the same values.
std::optional<DateTimeValue> dateTimeValuePatternReader(const QString& text) {
    // Separators are optional and the time may stop after hours, minutes or seconds. The year
    // group is greedy but gives digits back: in "20260115T102030" it first takes "202601", then
    // settles on "2026". Without further options $ also matches before a final newline, so
    // "2026-01-15\n" is accepted and the other readers have to accept it too.
    static const QRegularExpression re(QStringLiteral(
        "^([+-]?\\d{4,6})-?(\\d\\d)-?(\\d\\d)"
        "(?:[T ](\\d\\d)(?::?(\\d\\d)(?::?(\\d\\d)(?:[.,](\\d+))?)?)?"
        "( ?[zZ]| ?([-+])(\\d\\d)(?::?(\\d\\d))?)?)?$"));
    const auto m = re.match(text);
    if (!m.hasMatch()) return std::nullopt;
    auto num = [&m](int i) {
        // A group that took no part in the match is captured empty and counts as 0, so a date
        // alone means midnight.
        const QString s = m.captured(i);
        return s.isEmpty() ? 0 : s.toInt();
    };
    const QString yearText = m.captured(1);
    // Five or six digits, or a sign, are matched by the pattern, but an unsigned year must have
    // exactly four digits: "+12345-06-07" passes and "12026-01-01" does not.
    if (yearText.size() != 4 && !(yearText.startsWith(QLatin1Char('+')) || yearText.startsWith(QLatin1Char('-'))))
        return std::nullopt;
    const int year = yearText.toInt();
    int micro = 0;
    // The fraction is cut or padded to six digits before conversion: "5" becomes 500000 and
    // "1234567" becomes 123456, without rounding.
    if (m.capturedLength(7) > 0) micro = m.captured(7).left(6).leftJustified(6, QLatin1Char('0')).toInt();
    // Without a zone the fields are Paris wall-clock time here; with Z or an offset they are first
    // read as UTC and then shifted.
    if (m.capturedLength(8) == 0) return DateTimeValue::fromLocalFields(year, num(2), num(3), num(4), num(5), num(6), micro);
    auto utc = DateTimeValue::fromUtcFields(year, num(2), num(3), num(4), num(5), num(6), micro);
    if (!utc) return std::nullopt;
    if (m.capturedLength(9) > 0) {
        const int oh = num(10), om = num(11);
        if (oh > 23 || om > 59) return std::nullopt;
        const int64_t offsetUs = (oh * 60LL + om) * 60 * 1'000'000;
        // An offset ahead of UTC is subtracted: 10:20:30+02:00 is 08:20:30Z, and 10:20:30-01:30 is
        // 11:50:30Z.
        utc->usSinceEpoch += m.captured(9) == QLatin1String("-") ? offsetUs : -offsetUs;
    }
    return utc;
}

}  // namespace

// The test environment pins TZ=Europe/Paris.
class DateTimeValueTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so a wrong zone shows up here and
    // not as many wrong instants.
    void SetUp() override { ASSERT_STREQ(std::getenv("TZ"), "Europe/Paris"); }
};

TEST_F(DateTimeValueTest, WritesTheSystemsTexts) {
    struct Case {
        DateTimeValue value;
        const char* text;
    };
    // Three fraction digits are written when the microseconds are a whole number of milliseconds,
    // six otherwise. Only UTC values end in Z. The value -1 checks that an instant before the
    // epoch borrows from the previous second.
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
        EXPECT_EQ(c.value.toIso8601Utf8(), c.text);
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
    // Across the spring change 01:59:59 and 03:00:00 are one second apart. Across the autumn
    // change 01:00 and 04:00 are four hours apart (14400 s), since one hour is repeated.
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
    // 2024 is a leap year, so the day refused above for 2026 is valid here.
    EXPECT_TRUE(DateTimeValue::fromIso8601(QStringLiteral("2024-02-29")));
}

TEST_F(DateTimeValueTest, ReadersAgreeWithThePatternReaderOnEditedTexts) {
    const std::vector<QString> seeds = {
        "2026-01-15", "2026-01-15T10:20:30.123456Z", "+002026-01-15 10:20:30,5+02:00", "20260115T102030",
        "-0001-12-31T23:59", "2026-01-15T10:20:30-0130", "202601-15", "2026-01-15T10 z", "+12345-06-07T08:09:10.1",
        "2024-02-29T23:59:59.9999999 -23:59", "2026-01-15\n", "0000-01-01T00:00:00.000",
        // the forms this system writes, read at fixed places
        "2026-01-15T10:20:30.123", "2026-01-15T10:20:30.123Z", "2026-03-29T02:30:00.000123", "2026-10-25T02:30:00.000"};
    const QString alphabet = QStringLiteral("0123456789-+:T Zz.,\nx");
    // The fixed seed gives the same texts on each run, so a disagreement can be reproduced.
    QRandomGenerator random(20261214);
    std::vector<QString> texts(seeds);
    for (int n = 0; n < 20000; ++n) {
        QString text = seeds[random.bounded(static_cast<int>(seeds.size()))];
        // The upper bound is exclusive: one to three edits.
        for (int edits = random.bounded(1, 4); edits > 0; --edits) {
            const QChar c = alphabet[random.bounded(static_cast<int>(alphabet.size()))];
            // The position may equal the length, which lets an insertion append; removal and
            // replacement skip that position.
            const int at = random.bounded(static_cast<int>(text.size()) + 1);
            switch (random.bounded(3)) {
                case 0: text.insert(at, c); break;
                case 1: if (at < text.size()) text.remove(at, 1); break;
                default: if (at < text.size()) text[at] = c; break;
            }
        }
        texts.push_back(text);
    }
    texts.push_back(QStringLiteral("2026-01-15T10:20:30.000\u00e9"));
    texts.push_back(QStringLiteral("\u0662\u0660\u0662\u0666-01-15"));  // other digits are not digits here
    int accepted = 0;
    for (const QString& text : texts) {
        const auto expected = dateTimeValuePatternReader(text);
        ASSERT_EQ(DateTimeValue::fromIso8601(text), expected) << text.toStdString();
        const std::string utf8 = text.toStdString();
        // The same text as UTF-8 takes the byte overload, where a character outside ASCII spans
        // several bytes.
        ASSERT_EQ(DateTimeValue::fromIso8601(std::string_view(utf8)), expected) << utf8;
        accepted += expected ? 1 : 0;
    }
    // Agreement alone would also hold if nearly every text were refused by all readers.
    EXPECT_GT(accepted, 2000);  // the edits keep many texts valid
}

TEST_F(DateTimeValueTest, EqualityNeedsSameInstantAndSameFlag) {
    const DateTimeValue local{1000, false}, utc{1000, true};
    EXPECT_NE(local, utc);
    EXPECT_EQ(local.toUtc(), utc);
    // Milliseconds round down, not toward zero: -1500 µs gives -2, not -1.
    EXPECT_EQ((DateTimeValue{-1500, true}).millisecondsSinceEpoch(), -2);
}
