#pragma once

// The device's local time zone, as the C library's localtime_r gives it, with
// its answers kept per hour so that converting a date costs no system call.
//
// glibc's mktime re-reads the zone at every call (with TZ unset, a stat() of
// /etc/localtime each time); localtime_r never re-reads it. Offsets are asked
// of localtime_r and kept in small per-thread tables, validated per UTC day and,
// on the days the offset changes, per hour: a day (or hour) is steady when the
// offset three hours before its start equals the offset three hours after its
// end, and the offset is then taken as constant over that span; the few hours
// around a change are asked exactly. The zone is read again (tzset) at most
// once a second, so a change of TZ or of the system's zone file is seen within
// a second; localZoneChanged() applies one at once.

#include <cstdint>

class LocalTimeZone {
public:
    // Offset from UTC, in seconds, of local time at the instant utcSeconds.
    static int offsetAt(int64_t utcSeconds);

    // The instant of a local wall-clock time given in seconds since
    // 1970-01-01T00:00:00 local. A time that occurs twice (clocks set back)
    // is its first occurrence; a time that does not exist (clocks set
    // forward) is read with the offset in force before the change, so it
    // lands after the change by the same amount.
    static int64_t toUtcSeconds(int64_t localSeconds);

    // Reads the zone again now (after a change of TZ, for example) and forgets
    // every kept offset.
    static void localZoneChanged();
};
