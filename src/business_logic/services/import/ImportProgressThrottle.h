#pragma once

// Hands an import's progress on at most once per interval (the first report
// at once), so that a screen is not flooded.

#include "business_logic/services/import/ImportDataRoutine.h"

#include <cstdint>
#include <functional>
#include <optional>

class ImportProgressThrottle {
public:
    static constexpr int64_t kIntervalMs = 100;

    // nowMs: a monotonic clock in milliseconds (a steady clock unless given).
    explicit ImportProgressThrottle(ImportProgressSink sink, std::function<int64_t()> nowMs = {});

    // Passes the progress on when kIntervalMs have passed since the last one
    // passed on (or none was), or when its phase is not the last one passed
    // on; drops it otherwise.
    void report(const ImportProgress& progress);

private:
    ImportProgressSink m_sink;
    std::function<int64_t()> m_nowMs;
    std::optional<int64_t> m_last;
    std::optional<ImportPhase> m_lastPhase;
};
