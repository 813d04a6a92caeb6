/*
 * Thins out progress reports by comparing the clock with its reading at the last report handed on;
 * a dropped report is not kept for later.
 */
#include "business_logic/services/import/ImportProgressThrottle.h"

#include <chrono>

ImportProgressThrottle::ImportProgressThrottle(ImportProgressSink sink, std::function<int64_t()> nowMs)
    : m_sink(std::move(sink)), m_nowMs(std::move(nowMs)) {
    if (!m_nowMs) {
        m_nowMs = [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                .count();
        };
    }
}

void ImportProgressThrottle::report(const ImportProgress& progress) {
    if (!m_sink) return;
    const int64_t now = m_nowMs();
    // A new phase is always told: a screen shows where the import stands.
    const bool newPhase = !m_lastPhase || *m_lastPhase != progress.phase;
    if (!newPhase && m_last && now - *m_last < kIntervalMs) return;
    // Moves only when a report goes out: within one phase, after a report at 0 ms, one at 99 is
    // dropped and one at 100 passes.
    m_last = now;
    m_lastPhase = progress.phase;
    m_sink(progress);
}
