/*
 * Starts operations slice by slice and holds failures back until the last slice has settled; 120
 * operations with a window of 50 run as 50, 50 and 20.
 */
#include "business_logic/services/FutureExtension.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace {

QCoro::Task<> failedTask(std::exception_ptr error) {
    // The co_return below makes this a coroutine, so the exception is kept in the task and
    // surfaces at co_await, not at the call.
    std::rethrow_exception(error);
    co_return;
}

}  // namespace

QCoro::Task<> runWindowed(std::vector<std::function<QCoro::Task<>()>> operations, std::size_t windowSize) {
    windowSize = std::max<std::size_t>(windowSize, 1);
    std::exception_ptr firstFailure;
    for (std::size_t begin = 0; begin < operations.size(); begin += windowSize) {
        const std::size_t end = std::min(begin + windowSize, operations.size());
        std::vector<QCoro::Task<>> slice;
        slice.reserve(end - begin);
        for (std::size_t i = begin; i < end; ++i) {
            try {
                slice.push_back(operations[i]());
            } catch (...) {
                // A failed start takes its operation's place in the slice, which keeps failures in
                // list order.
                slice.push_back(failedTask(std::current_exception()));
            }
        }
        // The slice's operations run together; awaiting them in list order keeps
        // the earliest failure first.
        for (QCoro::Task<>& task : slice) {
            try {
                co_await std::move(task);
            } catch (...) {
                if (!firstFailure) firstFailure = std::current_exception();
            }
        }
    }
    if (firstFailure) std::rethrow_exception(firstFailure);
}
