#include "business_logic/services/foundation/LocalTimeZone.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <ctime>
#include <limits>
#include <optional>

namespace {

constexpr int64_t kSecondsPerHour = 3600;
constexpr int64_t kSecondsPerDay = 86400;
// A span of time is steady when the offset is the same this long before it and
// after it; the offset is then taken as constant over the span and its margins.
// Changes of offset up to this size are read exactly; larger ones (a zone
// moving across the date line) do not occur in the dates an application stores.
constexpr int64_t kSteadyMargin = 3 * kSecondsPerHour;
constexpr std::size_t kDaySlots = 1024;  // powers of two
constexpr std::size_t kHourSlots = 256;
constexpr int64_t kNoSpan = std::numeric_limits<int64_t>::min();
constexpr int64_t kRecheckIntervalNs = 1'000'000'000;

// Bumped at every reading of the zone: each thread's tables are emptied when it sees a new value.
std::atomic<uint64_t> zoneGeneration{1};
// Coarse monotonic time of the next reading of the zone.
std::atomic<int64_t> nextZoneReading{0};

// A day or an hour (numbered from the epoch, in UTC) and its offset when steady.
struct SpanSlot {
    int64_t span;
    int32_t offset;
    bool steady;
};

struct OffsetTables {
    uint64_t generation;  // 0 until first used
    int32_t lastOffset;   // the offset found last, the first guess of a local reading
    std::array<SpanSlot, kDaySlots> days;
    // Hours of the days that are not steady (those with a change of offset).
    std::array<SpanSlot, kHourSlots> hours;
};

// Zero-initialised, without a constructor: no initialisation guard on each access.
thread_local OffsetTables offsetTables;

int64_t floorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

int exactOffset(int64_t utcSeconds) {
    const std::time_t t = static_cast<std::time_t>(utcSeconds);
    std::tm tm{};
    if (localtime_r(&t, &tm) == nullptr) return 0;
    return static_cast<int>(tm.tm_gmtoff);
}

int64_t coarseMonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void readZone() {
    tzset();
    zoneGeneration.fetch_add(1, std::memory_order_acq_rel);
}

void readZoneWhenDue() {
    const int64_t now = coarseMonotonicNs();
    int64_t due = nextZoneReading.load(std::memory_order_relaxed);
    if (now < due) return;
    if (nextZoneReading.compare_exchange_strong(due, now + kRecheckIntervalNs, std::memory_order_relaxed)) readZone();
}

template <std::size_t Size>
const SpanSlot& spanSlot(std::array<SpanSlot, Size>& table, int64_t span, int64_t spanSeconds) {
    SpanSlot& slot = table[static_cast<std::size_t>(span) & (Size - 1)];
    if (slot.span != span) {
        const int before = exactOffset(span * spanSeconds - kSteadyMargin);
        const int after = exactOffset((span + 1) * spanSeconds - 1 + kSteadyMargin);
        slot = {span, before, before == after};
    }
    return slot;
}

// The offset at utcSeconds when it holds from kSteadyMargin before to
// kSteadyMargin after, as far as the kept answers tell; nullopt near a change.
std::optional<int> steadyOffsetAround(int64_t utcSeconds) {
    OffsetTables& tables = offsetTables;
    const uint64_t generation = zoneGeneration.load(std::memory_order_acquire);
    if (tables.generation != generation) {
        for (SpanSlot& slot : tables.days) slot.span = kNoSpan;
        for (SpanSlot& slot : tables.hours) slot.span = kNoSpan;
        tables.generation = generation;
    }
    const SpanSlot& day = spanSlot(tables.days, floorDiv(utcSeconds, kSecondsPerDay), kSecondsPerDay);
    if (day.steady) return day.offset;
    const SpanSlot& hour = spanSlot(tables.hours, floorDiv(utcSeconds, kSecondsPerHour), kSecondsPerHour);
    if (hour.steady) return hour.offset;
    return std::nullopt;
}

// A local time near a change of offset: the offsets before and after the change
// decide, read exactly.
int64_t toUtcNearChange(int64_t localSeconds, int64_t nearUtc) {
    constexpr int64_t kAround = kSteadyMargin + 2 * kSecondsPerHour;
    const int before = exactOffset(nearUtc - kAround);
    const int after = exactOffset(nearUtc + kAround);
    const int64_t withBefore = localSeconds - before;
    if (before == after || exactOffset(withBefore) == before) return withBefore;  // first occurrence first
    const int64_t withAfter = localSeconds - after;
    if (exactOffset(withAfter) == after) return withAfter;
    return withBefore;  // skipped by the change: read with the offset before it
}

}  // namespace

int LocalTimeZone::offsetAt(int64_t utcSeconds) {
    readZoneWhenDue();
    const std::optional<int> steady = steadyOffsetAround(utcSeconds);
    return steady ? *steady : exactOffset(utcSeconds);
}

int64_t LocalTimeZone::toUtcSeconds(int64_t localSeconds) {
    readZoneWhenDue();
    int guess = offsetTables.lastOffset;
    // When the guess holds steadily around the instant it gives, it is the only
    // reading: any other offset would be in force within a few hours of it.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int64_t utc = localSeconds - guess;
        const std::optional<int> steady = steadyOffsetAround(utc);
        if (!steady) return toUtcNearChange(localSeconds, utc);
        if (*steady == guess) {
            offsetTables.lastOffset = guess;
            return utc;
        }
        guess = *steady;
    }
    return toUtcNearChange(localSeconds, localSeconds - guess);
}

void LocalTimeZone::localZoneChanged() {
    readZone();
    nextZoneReading.store(coarseMonotonicNs() + kRecheckIntervalNs, std::memory_order_relaxed);
}
