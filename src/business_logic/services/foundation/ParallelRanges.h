#pragma once

// Large in-memory work (a vault's log read, opened or replayed) split over
// [0, count) in ranges run side by side: one range on the calling thread, the
// others on threads started for the call (tens of microseconds each, for work
// of milliseconds). A thread that cannot be started leaves its range to the
// calling thread. Once every range is done, the first range's failure, if
// any, is raised.

#include <cstddef>
#include <functional>

namespace ParallelRanges {

// The number of ranges to use: up to `most`, no more than the machine's
// cores, at least 1.
unsigned rangeCount(unsigned most);

// Runs work(range, begin, end) for ranges = rangeCount(most) ranges (fewer
// when count is small), each but the last a whole multiple of `granule` items.
void run(std::size_t count, unsigned ranges, std::size_t granule,
         const std::function<void(unsigned range, std::size_t begin, std::size_t end)>& work);

}  // namespace ParallelRanges
