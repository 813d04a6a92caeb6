/*
 * Converts between a count of microseconds since 1970, calendar fields and ISO 8601 text. Reading
 * ends in fromUtcFields() or fromLocalFields(), which check the fields before turning them into a
 * count; writing goes the other way, through fields() and writeIso8601(). The count refers to UTC
 * for local values too: isUtc only decides whether LocalTimeZone shifts the fields and whether the
 * text ends in Z. UTF-8 text is first tried against the exact form written here, then given to the
 * more tolerant Iso8601Reader.
 */
#include "business_logic/services/foundation/DateTimeValue.h"

#include "business_logic/services/foundation/LocalTimeZone.h"

#include <bit>
#include <chrono>
#include <cstring>

namespace {

constexpr int64_t kUsPerSecond = 1'000'000;
constexpr int64_t kSecondsPerDay = 86'400;

// Rounds down where C++ division rounds towards zero, so that the remainder is never negative for
// a positive b. Instants before 1970 depend on it: -1 / 1000000 is 0, but floorDiv gives -1,
// leaving 999999 microseconds.
int64_t floorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Counts years from March, so January and February belong to the year before and a leap day
    // comes last in its year.
    y -= m <= 2;
    // The calendar repeats every 400 years, which are 146097 days.
    const int64_t era = floorDiv(y, 400);
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the March-based year, from 0. The term (153 * month + 2) / 5 gives the days before a
    // month counted from March = 0: April is 1, and 155 / 5 = 31.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the number of days from 0000-03-01 to 1970-01-01. For 1970-01-01 the year is 1969,
    // era 4, yoe 369, doy 306 and doe 135080; 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of daysFromCivil(), over the same 400-year eras and March-based years.
void civilFromDays(int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const int64_t era = floorDiv(z, 146097);
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out before dividing by 365. The last term matters on the final day of an
    // era: for doe 146096 it gives 145999 / 365 = 399 instead of a year 400 outside the era.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February go back to the calendar year they were taken from.
    y = static_cast<int>(yy + (m <= 2));
}

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// m must be 1 to 12, since it indexes the table; fieldsValid() tests the month before calling.
int daysInMonth(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

// Second 60 and hour 24 are refused. Within these years the count stays near 8.64e18 microseconds
// on either side of 1970, below the int64_t limit of about 9.22e18.
bool fieldsValid(int year, int month, int day, int hour, int minute, int second, int microsecond) {
    return year >= -271820 && year <= 275759 && month >= 1 && month <= 12 && day >= 1 &&
           day <= daysInMonth(year, month) && hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 &&
           second >= 0 && second <= 59 && microsecond >= 0 && microsecond < 1'000'000;
}

// Seconds since 1970-01-01T00:00:00 of valid calendar fields, in whatever zone they are.
int64_t secondsOfFields(int year, int month, int day, int hour, int minute, int second) {
    const int64_t days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    return days * kSecondsPerDay + (hour * 60LL + minute) * 60 + second;
}

// ---- Text form ----

// The longest text: "-271820-12-31T23:59:59.999999Z".
constexpr std::size_t kMaxTextLength = 32;

// Fills from the right and pads with zeros: 7 in width 2 gives "07". The value must not be
// negative, and digits beyond the width are dropped.
char* writeDigits(char* out, int64_t value, int width) {
    for (int k = width - 1; k >= 0; --k) {
        out[k] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return out + width;
}

// Writes the text form, returns its length.
std::size_t writeIso8601(const DateTimeValue::Fields& f, bool utc, char* out) {
    char* p = out;
    // Years outside 0 to 9999 need a sign and six digits, the form in which Iso8601Reader accepts
    // a longer year.
    if (f.year >= 0 && f.year <= 9999) {
        p = writeDigits(p, f.year, 4);
    } else {
        *p++ = f.year < 0 ? '-' : '+';
        p = writeDigits(p, f.year < 0 ? -static_cast<int64_t>(f.year) : f.year, 6);
    }
    *p++ = '-';
    p = writeDigits(p, f.month, 2);
    *p++ = '-';
    p = writeDigits(p, f.day, 2);
    *p++ = 'T';
    p = writeDigits(p, f.hour, 2);
    *p++ = ':';
    p = writeDigits(p, f.minute, 2);
    *p++ = ':';
    p = writeDigits(p, f.second, 2);
    *p++ = '.';
    p = writeDigits(p, f.microsecond / 1000, 3);
    // The last three digits appear only when they are not all zero: 120000 gives ".120", 120450
    // gives ".120450".
    if (f.microsecond % 1000 != 0) p = writeDigits(p, f.microsecond % 1000, 3);
    // A local value gets no zone mark, so reading its text back interprets it in the local zone.
    if (utc) *p++ = 'Z';
    return static_cast<std::size_t>(p - out);
}

// Reader of "[+-]yyyy[yy]-?MM-?dd", optionally followed by "T" or " ", "HH",
// ":?mm", ":?ss" and "[.,]fraction" (each part only after the one before), and
// a zone (" ?[zZ]" or " ?[+-]HH(:?MM)?") after the time; a final line feed is
// tolerated. A year of five or six digits needs a sign. Reads UTF-8 bytes and
// UTF-16 code units alike: every character it accepts is ASCII.
template <class Char>
class Iso8601Reader {
public:
    Iso8601Reader(const Char* text, std::size_t size)
        : m_text(text), m_end(size > 0 && text[size - 1] == Char('\n') ? size - 1 : size) {}

    // Separators are optional, so the end of the year has to be found by trial. For "20240131" six
    // digits leave "31" and five leave "131", neither of which holds a month and a day; four leave
    // "0131", read as 01 and 31.
    std::optional<DateTimeValue> read() const {
        std::size_t pos = 0;
        const bool signedYear = is(pos, '+') || is(pos, '-');
        const bool negative = is(pos, '-');
        if (signedYear) ++pos;
        std::size_t digits = 0;
        while (digits < 6 && isDigit(pos + digits)) ++digits;
        // The longest year after which the rest reads is the year.
        for (std::size_t yearLength = digits; yearLength >= 4; --yearLength) {
            // Fresh for each attempt, so that a failed one leaves no values behind.
            Parts parts;
            if (!readRest(pos + yearLength, parts)) continue;
            if (yearLength != 4 && !signedYear) return std::nullopt;
            const int year = static_cast<int>(number(pos, yearLength));
            return toValue(negative ? -year : year, parts);
        }
        return std::nullopt;
    }

private:
    // Parts missing from the text stay zero, so a date alone means midnight. An offset also sets
    // zone; Z sets zone only.
    struct Parts {
        int month = 0, day = 0, hour = 0, minute = 0, second = 0, microsecond = 0;
        bool zone = false;
        bool offset = false;
        bool offsetNegative = false;
        int offsetHours = 0, offsetMinutes = 0;
    };

    bool isDigit(std::size_t at) const { return at < m_end && m_text[at] >= Char('0') && m_text[at] <= Char('9'); }
    bool is(std::size_t at, char c) const { return at < m_end && m_text[at] == Char(c); }

    // The caller must have checked that all these positions hold digits.
    int64_t number(std::size_t at, std::size_t length) const {
        int64_t value = 0;
        for (std::size_t k = 0; k < length; ++k) value = value * 10 + static_cast<int64_t>(m_text[at + k] - Char('0'));
        return value;
    }

    // Two digits, after an optional separator; pos moves past them when read.
    bool readTwo(std::size_t& pos, char separator, int& out) const {
        const std::size_t at = is(pos, separator) ? pos + 1 : pos;
        if (!isDigit(at) || !isDigit(at + 1)) return false;
        out = static_cast<int>(number(at, 2));
        pos = at + 2;
        return true;
    }

    // Succeeds only when everything up to m_end is used, which is what lets read() reject a wrong
    // year length.
    bool readRest(std::size_t pos, Parts& parts) const {
        if (!readTwo(pos, '-', parts.month) || !readTwo(pos, '-', parts.day)) return false;
        if (pos == m_end) return true;
        if (!is(pos, 'T') && !is(pos, ' ')) return false;
        ++pos;
        if (!isDigit(pos) || !isDigit(pos + 1)) return false;
        parts.hour = static_cast<int>(number(pos, 2));
        pos += 2;
        // The chain stops at the first missing part with pos just after the last one read, so a
        // zone may follow the hour, the minute or the second. A separator without its digits stays
        // unread and fails the final test.
        if (readTwo(pos, ':', parts.minute) && readTwo(pos, ':', parts.second) && (is(pos, '.') || is(pos, ',')) &&
            isDigit(pos + 1)) {
            ++pos;
            std::size_t count = 0;
            for (; isDigit(pos); ++pos, ++count) {
                // Digits after the sixth are skipped without rounding: ".1234567" gives 123456.
                if (count < 6) parts.microsecond = parts.microsecond * 10 + static_cast<int>(m_text[pos] - Char('0'));
            }
            // Scales a short fraction to microseconds: ".5" goes from 5 to 500000.
            for (; count < 6; ++count) parts.microsecond *= 10;
        }
        const std::size_t zone = is(pos, ' ') ? pos + 1 : pos;
        if (is(zone, 'z') || is(zone, 'Z')) {
            parts.zone = true;
            pos = zone + 1;
        } else if ((is(zone, '+') || is(zone, '-')) && isDigit(zone + 1) && isDigit(zone + 2)) {
            parts.zone = parts.offset = true;
            parts.offsetNegative = is(zone, '-');
            parts.offsetHours = static_cast<int>(number(zone + 1, 2));
            pos = zone + 3;
            // The result is ignored because the minutes are optional: "+05" leaves them at zero.
            readTwo(pos, ':', parts.offsetMinutes);
        }
        return pos == m_end;
    }

    static std::optional<DateTimeValue> toValue(int year, const Parts& p) {
        // Text without a zone is taken as local time.
        if (!p.zone) return DateTimeValue::fromLocalFields(year, p.month, p.day, p.hour, p.minute, p.second, p.microsecond);
        auto utc = DateTimeValue::fromUtcFields(year, p.month, p.day, p.hour, p.minute, p.second, p.microsecond);
        if (!utc || !p.offset) return utc;
        if (p.offsetHours > 23 || p.offsetMinutes > 59) return std::nullopt;
        const int64_t offsetUs = (p.offsetHours * 60LL + p.offsetMinutes) * 60 * kUsPerSecond;
        // An offset ahead of UTC is subtracted: 12:00+02:00 becomes 10:00 UTC. The result is a UTC
        // value and the offset itself is not kept.
        utc->usSinceEpoch += p.offsetNegative ? offsetUs : -offsetUs;
        return utc;
    }

    const Char* m_text;
    std::size_t m_end;
};

// Eight bytes of text from `at`, the first one lowest.
uint64_t writtenIso8601Word(const char* at) {
    uint64_t word;
    std::memcpy(&word, at, 8);
    // Gives byte k of the text the bits from 8 * k up on either byte order; the masks and shifts
    // of the callers rely on that.
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    return word;
}

// Whether the bytes of word that mask selects are all ASCII digits.
bool writtenIso8601Digits(uint64_t word, uint64_t mask) {
    constexpr uint64_t kHighNibbles = 0xF0F0F0F0F0F0F0F0ULL;
    constexpr uint64_t kZeros = 0x3030303030303030ULL;
    constexpr uint64_t kSixes = 0x0606060606060606ULL;
    // A digit is 0x30..0x39: its high nibble is 3, and still 3 once 6 is added.
    return ((word & kHighNibbles & mask) == (kZeros & mask)) && (((word + kSixes) & kHighNibbles & mask) == (kZeros & mask));
}

// The value of the two digits at byte k of word.
int writtenIso8601Two(uint64_t word, int k) {
    // The low nibble of an ASCII digit is its value, so both bytes must have passed
    // writtenIso8601Digits() first.
    return static_cast<int>((word >> (8 * k)) & 0x0F) * 10 + static_cast<int>((word >> (8 * (k + 1))) & 0x0F);
}

// The form this system writes, "yyyy-MM-ddTHH:mm:ss.fff[fff][Z]", read at
// fixed places; false (read by Iso8601Reader then) for any other text. Reads
// the same value as Iso8601Reader on every text it accepts.
bool readWrittenIso8601(std::string_view text, std::optional<DateTimeValue>& out) {
    const std::size_t size = text.size();
    const bool utc = size > 0 && text[size - 1] == 'Z';
    const std::size_t length = utc ? size - 1 : size;
    // 23 characters end in milliseconds, 26 in microseconds. This test must come first: it keeps
    // the fixed positions below inside the text, the furthest reads ending at 15 + 8 = 23 and 18 +
    // 8 = 26.
    if (length != 23 && length != 26) return false;
    const char* const t = text.data();
    if (t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' || t[16] != ':' || t[19] != '.') return false;
    // "yyyy-MM-" "ddTHH:mm" and "m:ss.fff" (bytes 15 to 22), then "ffffff" (bytes 18 to 25) when six.
    const uint64_t first = writtenIso8601Word(t);
    const uint64_t second = writtenIso8601Word(t + 8);
    const uint64_t third = writtenIso8601Word(t + 15);
    // The zero bytes of each mask are separators, already compared above, or in the third word
    // also the minute digit that the second word covers.
    if (!writtenIso8601Digits(first, 0x00FFFF00FFFFFFFFULL) || !writtenIso8601Digits(second, 0xFFFF00FFFF00FFFFULL) ||
        !writtenIso8601Digits(third, 0xFFFFFF00FFFF0000ULL))
        return false;
    const int year = writtenIso8601Two(first, 0) * 100 + writtenIso8601Two(first, 2);
    const int month = writtenIso8601Two(first, 5);
    const int day = writtenIso8601Two(second, 0);
    const int hour = writtenIso8601Two(second, 3);
    const int minute = writtenIso8601Two(second, 6);
    const int second_ = writtenIso8601Two(third, 2);
    // For ".123" this is (12 * 10 + 3) * 1000 = 123000.
    int microsecond = (writtenIso8601Two(third, 5) * 10 + static_cast<int>((third >> 56) & 0x0F)) * 1000;
    if (length == 26) {
        const uint64_t micro = writtenIso8601Word(t + 18);
        if (!writtenIso8601Digits(micro, 0xFFFFFFFFFFFF0000ULL)) return false;
        // Bytes 5 to 7 of this word are the last three digits: ".123456" adds 456 to 123000.
        microsecond += writtenIso8601Two(micro, 5) * 10 + static_cast<int>((micro >> 56) & 0x0F);
    }
    // The form has matched, so the result is true even when the fields are no real date, such as
    // February 30; out is then empty and fromIso8601() returns it as it is.
    out = utc ? DateTimeValue::fromUtcFields(year, month, day, hour, minute, second_, microsecond)
              : DateTimeValue::fromLocalFields(year, month, day, hour, minute, second_, microsecond);
    return true;
}

}  // namespace

DateTimeValue DateTimeValue::now() {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    // The clock already counts from the 1970 epoch in UTC; false only marks the value as one to
    // show in local time.
    return {static_cast<int64_t>(us), false};
}

DateTimeValue DateTimeValue::nowUtc() { return now().toUtc(); }

std::optional<DateTimeValue> DateTimeValue::fromUtcFields(int year, int month, int day, int hour, int minute,
                                                          int second, int microsecond) {
    if (!fieldsValid(year, month, day, hour, minute, second, microsecond)) return std::nullopt;
    // The fraction is added to the second rounded down, also before 1970: 1969-12-31T23:59:59.5 is
    // -1000000 + 500000 = -500000.
    return DateTimeValue{secondsOfFields(year, month, day, hour, minute, second) * kUsPerSecond + microsecond, true};
}

std::optional<DateTimeValue> DateTimeValue::fromLocalFields(int year, int month, int day, int hour, int minute,
                                                            int second, int microsecond) {
    if (!fieldsValid(year, month, day, hour, minute, second, microsecond)) return std::nullopt;
    // Counts the fields as if they were UTC; toUtcSeconds() then turns that into the real UTC
    // second.
    const int64_t local = secondsOfFields(year, month, day, hour, minute, second);
    return DateTimeValue{LocalTimeZone::toUtcSeconds(local) * kUsPerSecond + microsecond, false};
}

DateTimeValue::Fields DateTimeValue::fields() const {
    int64_t seconds = floorDiv(usSinceEpoch, kUsPerSecond);
    Fields f{};
    // Must be taken before the zone offset is added to seconds, or the difference would include
    // that offset. For -500000, seconds is -1 and this gives 500000.
    f.microsecond = static_cast<int>(usSinceEpoch - seconds * kUsPerSecond);
    if (!isUtc) seconds += LocalTimeZone::offsetAt(seconds);
    // Rounding down keeps secondOfDay between 0 and 86399 for dates before 1970 as well.
    const int64_t days = floorDiv(seconds, kSecondsPerDay);
    const int64_t secondOfDay = seconds - days * kSecondsPerDay;
    civilFromDays(days, f.year, f.month, f.day);
    f.hour = static_cast<int>(secondOfDay / 3600);
    f.minute = static_cast<int>(secondOfDay / 60 % 60);
    f.second = static_cast<int>(secondOfDay % 60);
    return f;
}

// Rounds down, so one microsecond before 1970 is -1 and not 0.
int64_t DateTimeValue::millisecondsSinceEpoch() const { return floorDiv(usSinceEpoch, 1000); }

QString DateTimeValue::toIso8601() const {
    char text[kMaxTextLength];
    // The buffer gets no terminator, so the length has to be passed on.
    const std::size_t length = writeIso8601(fields(), isUtc, text);
    return QString::fromLatin1(text, static_cast<qsizetype>(length));
}

std::string DateTimeValue::toIso8601Utf8() const {
    char text[kMaxTextLength];
    return std::string(text, writeIso8601(fields(), isUtc, text));
}

void DateTimeValue::appendIso8601(std::string& out) const {
    char text[kMaxTextLength];
    out.append(text, writeIso8601(fields(), isUtc, text));
}

// Takes the general reader directly; the cast only changes the pointer type, as both types are
// 16-bit code units.
std::optional<DateTimeValue> DateTimeValue::fromIso8601(const QString& text) {
    return Iso8601Reader<char16_t>(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()))
        .read();
}

std::optional<DateTimeValue> DateTimeValue::fromIso8601(std::string_view utf8) {
    // A match ends the reading even if it holds no value; only text of another form goes on to
    // Iso8601Reader.
    if (std::optional<DateTimeValue> written; readWrittenIso8601(utf8, written)) return written;
    return Iso8601Reader<char>(utf8.data(), utf8.size()).read();
}
