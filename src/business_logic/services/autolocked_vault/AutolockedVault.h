#pragma once

// What each vault orchestrator carries for its automatic lock: the pending
// one-shot timer, the delay it was armed with and what to run once the timer
// has locked the vault. All empty until the auto-lock stories arm them.

#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

struct AutolockedVault {
    std::unique_ptr<QTimer> autolockTimer;
    std::optional<int64_t> autolockDelayInSeconds;
    std::function<void()> onAutolock;
};
