#pragma once

// A budget of UI-thread time for the long loops of a synchronisation (storing
// a large batch, copying a large log): the loop asks due() as it goes and,
// once the slice has run for its budget, awaits yield(), which lets the event
// loop run (a zero timer) and starts the next slice. A short loop never yields.
//
//     PersoSyncSlice slice;
//     for (...) {
//         if (slice.due()) {
//             auto pausing = slice.yield();
//             co_await std::move(pausing);
//         }
//         ...
//     }

#include <QCoroTask>
#include <QElapsedTimer>

#include <chrono>

class PersoSyncSlice {
public:
    // Well under the longest pause the interface tolerates, leaving room for
    // the step that ends the slice and for a loaded machine.
    static constexpr std::chrono::milliseconds kBudget{8};

    PersoSyncSlice() { m_clock.start(); }
    bool due() const { return m_clock.elapsed() >= kBudget.count(); }
    QCoro::Task<> yield();

private:
    QElapsedTimer m_clock;
};
