/*
 * Lets the event loop run, then restarts the clock so that waiting costs no budget.
 */
#include "business_logic/stories/perso_vault/PersoSyncSlice.h"

#include <QCoroTimer>

QCoro::Task<> PersoSyncSlice::yield() {
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    m_clock.restart();
}
