#include "business_logic/services/foundation/DateTimeValue.h"

#include <QRegularExpression>

#include <chrono>
#include <ctime>

namespace {

constexpr int64_t kUsPerSecond = 1'000'000;
constexpr int64_t kUsPerDay = 86'400LL * kUsPerSecond;

int64_t floorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = floorDiv(y, 400);
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civilFromDays(int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const int64_t era = floorDiv(z, 146097);
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

bool fieldsValid(int year, int month, int day, int hour, int minute, int second, int microsecond) {
    return year >= -271820 && year <= 275759 && month >= 1 && month <= 12 && day >= 1 &&
           day <= daysInMonth(year, month) && hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 &&
           second >= 0 && second <= 59 && microsecond >= 0 && microsecond < 1'000'000;
}

QString pad(int64_t v, int width) { return QString::number(v).rightJustified(width, QLatin1Char('0')); }

}  // namespace

DateTimeValue DateTimeValue::now() {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    return {static_cast<int64_t>(us), false};
}

DateTimeValue DateTimeValue::nowUtc() { return now().toUtc(); }

std::optional<DateTimeValue> DateTimeValue::fromUtcFields(int year, int month, int day, int hour, int minute,
                                                          int second, int microsecond) {
    if (!fieldsValid(year, month, day, hour, minute, second, microsecond)) return std::nullopt;
    const int64_t days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    const int64_t us = days * kUsPerDay + ((hour * 60LL + minute) * 60 + second) * kUsPerSecond + microsecond;
    return DateTimeValue{us, true};
}

std::optional<DateTimeValue> DateTimeValue::fromLocalFields(int year, int month, int day, int hour, int minute,
                                                            int second, int microsecond) {
    if (!fieldsValid(year, month, day, hour, minute, second, microsecond)) return std::nullopt;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;  // let the zone's rules decide
    const std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1) && !(year == 1969 && month == 12 && day == 31)) {
        // mktime signals failure with -1; 1969-12-31T23:59:59 UTC is the one real -1.
        std::tm check{};
        const std::time_t minusOne = -1;
        if (!localtime_r(&minusOne, &check) || check.tm_year != tm.tm_year) return std::nullopt;
    }
    return DateTimeValue{static_cast<int64_t>(t) * kUsPerSecond + microsecond, false};
}

DateTimeValue::Fields DateTimeValue::fields() const {
    const int64_t seconds = floorDiv(usSinceEpoch, kUsPerSecond);
    const int micro = static_cast<int>(usSinceEpoch - seconds * kUsPerSecond);
    Fields f{};
    f.microsecond = micro;
    if (isUtc) {
        const int64_t days = floorDiv(seconds, 86400);
        const int64_t secOfDay = seconds - days * 86400;
        civilFromDays(days, f.year, f.month, f.day);
        f.hour = static_cast<int>(secOfDay / 3600);
        f.minute = static_cast<int>(secOfDay / 60 % 60);
        f.second = static_cast<int>(secOfDay % 60);
    } else {
        const std::time_t t = static_cast<std::time_t>(seconds);
        std::tm tm{};
        localtime_r(&t, &tm);
        f.year = tm.tm_year + 1900;
        f.month = tm.tm_mon + 1;
        f.day = tm.tm_mday;
        f.hour = tm.tm_hour;
        f.minute = tm.tm_min;
        f.second = tm.tm_sec;
    }
    return f;
}

int64_t DateTimeValue::millisecondsSinceEpoch() const { return floorDiv(usSinceEpoch, 1000); }

QString DateTimeValue::toIso8601() const {
    const Fields f = fields();
    QString year;
    if (f.year >= 0 && f.year <= 9999) {
        year = pad(f.year, 4);
    } else {
        year = (f.year < 0 ? QStringLiteral("-") : QStringLiteral("+")) + pad(f.year < 0 ? -f.year : f.year, 6);
    }
    QString text = year + QLatin1Char('-') + pad(f.month, 2) + QLatin1Char('-') + pad(f.day, 2) + QLatin1Char('T') +
                   pad(f.hour, 2) + QLatin1Char(':') + pad(f.minute, 2) + QLatin1Char(':') + pad(f.second, 2) +
                   QLatin1Char('.') + pad(f.microsecond / 1000, 3);
    if (f.microsecond % 1000 != 0) text += pad(f.microsecond % 1000, 3);
    if (isUtc) text += QLatin1Char('Z');
    return text;
}

std::optional<DateTimeValue> DateTimeValue::fromIso8601(const QString& text) {
    static const QRegularExpression re(QStringLiteral(
        "^([+-]?\\d{4,6})-?(\\d\\d)-?(\\d\\d)"                          // date
        "(?:[T ](\\d\\d)(?::?(\\d\\d)(?::?(\\d\\d)(?:[.,](\\d+))?)?)?"  // time
        "( ?[zZ]| ?([-+])(\\d\\d)(?::?(\\d\\d))?)?)?$"));               // zone
    const auto m = re.match(text);
    if (!m.hasMatch()) return std::nullopt;
    auto num = [&m](int i, int fallback = 0) {
        const QString s = m.captured(i);
        return s.isEmpty() ? fallback : s.toInt();
    };
    const QString yearText = m.captured(1);
    // Six-digit years need a sign, as in ISO-8601's extended years.
    if (yearText.size() != 4 && !(yearText.startsWith(QLatin1Char('+')) || yearText.startsWith(QLatin1Char('-'))))
        return std::nullopt;
    const int year = yearText.toInt();
    const int month = num(2), day = num(3), hour = num(4), minute = num(5), second = num(6);
    int micro = 0;
    if (m.capturedLength(7) > 0) {
        const QString frac = m.captured(7).left(6).leftJustified(6, QLatin1Char('0'));
        micro = frac.toInt();
    }
    if (m.capturedLength(8) == 0) return fromLocalFields(year, month, day, hour, minute, second, micro);
    auto utc = fromUtcFields(year, month, day, hour, minute, second, micro);
    if (!utc) return std::nullopt;
    if (m.capturedLength(9) > 0) {
        const int oh = num(10), om = num(11);
        if (oh > 23 || om > 59) return std::nullopt;
        const int64_t offsetUs = (oh * 60LL + om) * 60 * kUsPerSecond;
        utc->usSinceEpoch += m.captured(9) == QLatin1String("-") ? offsetUs : -offsetUs;
    }
    return utc;
}
