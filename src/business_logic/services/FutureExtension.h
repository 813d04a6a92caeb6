#pragma once

// Runs many asynchronous operations a bounded number at a time.

#include <QCoroTask>

#include <cstddef>
#include <functional>
#include <vector>

inline constexpr std::size_t kRunWindowSize = 50;

// Starts the operations in consecutive slices of windowSize (the first 50
// together, then the next 50, ...), each slice started only when the previous
// one has settled. Every slice runs and is awaited even after a failure, so no
// operation is left running unawaited; when all have settled, the failure of the
// earliest failed operation (in list order) is rethrown. An operation whose
// start throws counts as failed.
QCoro::Task<> runWindowed(std::vector<std::function<QCoro::Task<>()>> operations,
                          std::size_t windowSize = kRunWindowSize);
