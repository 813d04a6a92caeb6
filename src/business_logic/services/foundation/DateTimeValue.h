#pragma once

// A point in time with microsecond precision, held either in UTC or as a value
// of the device's local time zone. Its text form is ISO-8601: local values
// without a zone, UTC values with a final "Z"; three digits of milliseconds,
// three more only when the microseconds are not zero. Local values are
// converted with the device's zone without a system call (see LocalTimeZone).

#include <QString>

#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

struct DateTimeValue {
    int64_t usSinceEpoch = 0;
    bool isUtc = false;

    static DateTimeValue now();
    static DateTimeValue nowUtc();
    static DateTimeValue fromMicroseconds(int64_t us, bool utc = false) { return {us, utc}; }
    static DateTimeValue fromMilliseconds(int64_t ms, bool utc = false) { return {ms * 1000, utc}; }

    // Local calendar fields to a value (the zone's rules decide DST); nullopt when a field is out of range.
    // A local time that occurs twice (clocks set back) is its first occurrence; one that does not exist
    // (clocks set forward) is read with the offset in force before the change.
    static std::optional<DateTimeValue> fromLocalFields(int year, int month, int day, int hour = 0, int minute = 0,
                                                        int second = 0, int microsecond = 0);
    static std::optional<DateTimeValue> fromUtcFields(int year, int month, int day, int hour = 0, int minute = 0,
                                                      int second = 0, int microsecond = 0);

    // Reads "yyyy-MM-dd", optionally followed by "T" or " " and "HH:mm[:ss[.fraction]]" and an optional
    // "Z" or "+HH:MM"/"-HHMM" offset. A text with a zone gives a UTC value; one without, a local value
    // (a date alone is local midnight). Out-of-range fields give nullopt.
    // Read without a regular expression; the UTF-8 form reads the bytes of a JSON text directly.
    static std::optional<DateTimeValue> fromIso8601(const QString& text);
    static std::optional<DateTimeValue> fromIso8601(std::string_view utf8);
    static std::optional<DateTimeValue> fromIso8601(const char* utf8) { return fromIso8601(std::string_view(utf8)); }
    QString toIso8601() const;
    std::string toIso8601Utf8() const;
    void appendIso8601(std::string& out) const;

    // Floor toward minus infinity.
    int64_t millisecondsSinceEpoch() const;
    DateTimeValue toUtc() const { return {usSinceEpoch, true}; }
    DateTimeValue toLocal() const { return {usSinceEpoch, false}; }
    DateTimeValue addMicroseconds(int64_t us) const { return {usSinceEpoch + us, isUtc}; }

    struct Fields {
        int year, month, day, hour, minute, second, microsecond;
    };
    // Calendar fields in this value's zone (UTC or local).
    Fields fields() const;

    bool operator==(const DateTimeValue&) const = default;
    bool isBefore(const DateTimeValue& o) const { return usSinceEpoch < o.usSinceEpoch; }
    bool isAfter(const DateTimeValue& o) const { return usSinceEpoch > o.usSinceEpoch; }
    // Orders by instant only.
    std::strong_ordering compareInstant(const DateTimeValue& o) const { return usSinceEpoch <=> o.usSinceEpoch; }
};

template <>
struct std::hash<DateTimeValue> {
    std::size_t operator()(const DateTimeValue& d) const noexcept {
        return std::hash<int64_t>{}(d.usSinceEpoch) ^ (d.isUtc ? 0x9e3779b9U : 0U);
    }
};
