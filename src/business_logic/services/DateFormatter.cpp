/*
 * Turns a date value into text by two routes, both starting from its local-time fields. The fixed
 * forms join zero-padded fields with a separator; the localized ones build a QDate or QTime and
 * let QLocale write it with a pattern adapted from the locale's own short format.
 */
#include "business_logic/services/DateFormatter.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>

namespace {

QString ymd(const DateTimeValue& value, QChar separator) {
    // The conversion comes before the fields are read, so a UTC value near midnight can give the
    // neighbouring day.
    const DateTimeValue::Fields f = value.toLocal().fields();
    // Each arg() fills the lowest marker left, so the order of the calls is the order of the text.
    return QStringLiteral("%1%2%3%4%5")
        .arg(f.year, 4, 10, QLatin1Char('0'))
        .arg(separator)
        .arg(f.month, 2, 10, QLatin1Char('0'))
        .arg(separator)
        .arg(f.day, 2, 10, QLatin1Char('0'));
}

QDate localDate(const DateTimeValue& value) {
    const DateTimeValue::Fields f = value.toLocal().fields();
    return QDate(f.year, f.month, f.day);
}

QTime localTime(const DateTimeValue& value) {
    const DateTimeValue::Fields f = value.toLocal().fields();
    return QTime(f.hour, f.minute);
}

// The locale's short numeric date with the year written in full (a two-digit
// "yy" becomes "yyyy"), as the "yMd" skeleton gives it.
QString numericDateFormat(const QLocale& locale) {
    QString format = locale.dateFormat(QLocale::ShortFormat);
    // The lookarounds match exactly two y's: "M/d/yy" becomes "M/d/yyyy", while "dd/MM/yyyy" stays
    // as it is.
    static const QRegularExpression twoDigitYear(QStringLiteral("(?<!y)yy(?!y)"));
    format.replace(twoDigitYear, QStringLiteral("yyyy"));
    return format;
}

// The locale's short time without seconds, as the "jm" skeleton gives it.
QString hourMinuteFormat(const QLocale& locale) {
    QString format = locale.timeFormat(QLocale::ShortFormat);
    // The separator is removed with the seconds, so "HH:mm:ss" becomes "HH:mm" without a trailing
    // colon.
    static const QRegularExpression seconds(QStringLiteral("[:.]ss?"));
    format.remove(seconds);
    return format;
}

}  // namespace

QString getYMDDashDateString(const std::optional<DateTimeValue>& datetime) {
    return ymd(datetime.value_or(DateTimeValue::now()), u'-');
}

QString getYMDSlashDateString(const std::optional<DateTimeValue>& datetime) {
    return ymd(datetime.value_or(DateTimeValue::now()), u'/');
}

QString getLocalizedYMDSlashDateString(const DateTimeValue& date, const QLocale& locale) {
    return locale.toString(localDate(date), numericDateFormat(locale));
}

QString getLocalizedHmTimeString(const DateTimeValue& date, const QLocale& locale) {
    return locale.toString(localTime(date), hourMinuteFormat(locale));
}

QString getLocalizedYMDHmDateTimeString(const DateTimeValue& date, const QLocale& locale) {
    return getLocalizedYMDSlashDateString(date, locale) + u' ' + getLocalizedHmTimeString(date, locale);
}
