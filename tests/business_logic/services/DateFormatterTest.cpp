/*
 * Checks the conversion of a stored instant into date and time text in the local time zone, in
 * fixed year-first forms and in forms that follow a QLocale. The expected texts hold only under
 * the Paris time zone, since most inputs are given in UTC and land on a local hour or day one or
 * two hours later.
 */
#include "business_logic/services/DateFormatter.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QRegularExpression>

// Tests run with TZ=Europe/Paris.

namespace {

// The result is dereferenced unchecked, so the fields must form a real date and time.
DateTimeValue utc(int y, int mo, int d, int h, int mi) { return *DateTimeValue::fromUtcFields(y, mo, d, h, mi); }

}  // namespace

TEST(DateFormatterTest, DashDateIsTheLocalCalendarDay) {
    struct Case {
        const char* name;
        DateTimeValue value;
        QString text;
    };
    // Paris is at UTC+2 in June, so 22:30 UTC on the 4th is 00:30 on the 5th. Values built from
    // local fields must come back with the same day.
    const Case cases[] = {
        {"summer afternoon", utc(2015, 6, 4, 13, 7), "2015-06-04"},
        {"UTC evening is the next local day", utc(2015, 6, 4, 22, 30), "2015-06-05"},
        {"local value", *DateTimeValue::fromLocalFields(2024, 1, 9, 0, 0), "2024-01-09"},
        {"last local minute of a year", *DateTimeValue::fromLocalFields(2023, 12, 31, 23, 59), "2023-12-31"},
        {"year below 1000 padded", *DateTimeValue::fromLocalFields(999, 3, 2, 12, 0), "0999-03-02"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(getYMDDashDateString(c.value), c.text);
    }
}

TEST(DateFormatterTest, DatesOfNowUseTheirSeparators) {
    // Read the day before and after, in case midnight passes in between.
    const QString before = getYMDDashDateString();
    const QString slash = getYMDSlashDateString();
    const QString after = getYMDDashDateString();
    EXPECT_TRUE(QRegularExpression("^\\d{4}/\\d{2}/\\d{2}$").match(slash).hasMatch()) << slash.toStdString();
    // With the separators swapped, the slash date must equal one of the two readings around it,
    // whichever side of midnight it fell on.
    EXPECT_TRUE(QString(slash).replace('/', '-') == before || QString(slash).replace('/', '-') == after);
}

TEST(DateFormatterTest, LocalizedTextsFollowTheLocale) {
    struct Case {
        const char* locale;
        DateTimeValue value;
        QString date;
        QString time;
    };
    // 13:07 UTC in June reads 15:07 in Paris. The year has four digits in every row, whatever the
    // locale.
    const Case cases[] = {
        {"en_US", utc(2015, 6, 4, 13, 7), "6/4/2015", "3:07 PM"},
        {"fr_FR", utc(2015, 6, 4, 13, 7), "04/06/2015", "15:07"},
        {"en_GB", utc(2015, 6, 4, 13, 7), "04/06/2015", "15:07"},
        {"fr_FR", utc(2015, 12, 31, 23, 5), "01/01/2016", "00:05"},  // winter: UTC+1
        {"en_US", utc(2015, 12, 31, 23, 5), "1/1/2016", "12:05 AM"},
        {"C", utc(2015, 6, 4, 13, 7), "4 Jun 2015", "15:07"},  // no seconds even where the short form has them
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        const QLocale locale(QString::fromLatin1(c.locale));
        EXPECT_EQ(getLocalizedYMDSlashDateString(c.value, locale), c.date);
        EXPECT_EQ(getLocalizedHmTimeString(c.value, locale), c.time);
        EXPECT_EQ(getLocalizedYMDHmDateTimeString(c.value, locale), c.date + ' ' + c.time);
    }
}
