/*
 * Rounds the shares up to whole granules, so trailing ranges may come out short or empty, and
 * holds exceptions back until every thread has been joined.
 */
#include "business_logic/services/foundation/ParallelRanges.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace ParallelRanges {

// hardware_concurrency() may return 0 when the count is unknown; the outer max turns that into 1.
unsigned rangeCount(unsigned most) { return std::max(1u, std::min(most, std::thread::hardware_concurrency())); }

void run(std::size_t count, unsigned ranges, std::size_t granule,
         const std::function<void(unsigned range, std::size_t begin, std::size_t end)>& work) {
    ranges = std::max(1u, ranges);
    granule = std::max<std::size_t>(1, granule);
    const std::size_t granules = (count + granule - 1) / granule;
    // Count 10, granule 2 and 3 ranges give 5 granules and a step of 4: [0,4), [4,8), [8,10).
    const std::size_t step = (granules + ranges - 1) / ranges * granule;
    std::vector<std::exception_ptr> failures(ranges);
    const auto runRange = [&](unsigned range) {
        const std::size_t begin = std::min(count, range * step);
        const std::size_t end = std::min(count, begin + step);
        if (begin == end) return;
        try {
            work(range, begin, end);
        } catch (...) {
            // An exception leaving a thread's function would terminate the program. Each range
            // writes only its own slot, so no lock is needed.
            failures[range] = std::current_exception();
        }
    };
    std::vector<std::thread> running;
    running.reserve(ranges - 1);
    std::vector<unsigned> leftOver;
    for (unsigned range = 1; range < ranges; ++range) {
        try {
            running.emplace_back(runRange, range);
        } catch (const std::system_error&) {
            leftOver.push_back(range);
        }
    }
    runRange(0);
    for (unsigned range : leftOver) runRange(range);
    for (std::thread& thread : running) thread.join();
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);
}

}  // namespace ParallelRanges
