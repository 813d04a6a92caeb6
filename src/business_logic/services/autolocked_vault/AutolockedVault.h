#pragma once

// What each vault orchestrator carries for its automatic lock: the pending
// one-shot timer, the delay it was armed with and what to run once the timer
// has locked the vault, with the three operations on them. All empty until
// the auto-lock arms them.
//
// When the timer fires: the log line "Autolock delay (<seconds> s) expired.
// Locking.", the vault's lock started without waiting for it (its failure is
// reported under "AutolockedVault.lock"), then onAutolock. The fields keep
// the fired timer, no longer active. Timers come from startAppTimer (tests put
// their own factory in place). Event-loop thread only.

#include <QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class AppTimer;

class AutolockedVault {
public:
    // Starts the lock of the vault that carries this.
    using LockVault = std::function<QCoro::Task<>()>;

    explicit AutolockedVault(LockVault lockVault);
    ~AutolockedVault();
    AutolockedVault(const AutolockedVault&) = delete;
    AutolockedVault& operator=(const AutolockedVault&) = delete;

    std::unique_ptr<AppTimer> autolockTimer;
    std::optional<int64_t> autolockDelayInSeconds;
    std::function<void()> onAutolock;

    // Records seconds and onLock and arms a one-shot timer of that many
    // seconds (0: the next turn of the event loop; a negative delay counts as
    // 0). A timer already pending is replaced: two never coexist.
    void setAutolockTimer(int64_t seconds, std::function<void()> onLock);
    // Only while a timer is pending and both the delay and the callback are
    // recorded: the timer armed again with them, the full delay starting
    // anew. Otherwise nothing.
    void resetAutolockDelay();
    // Cancels the pending timer, if any, and clears the three fields.
    void cancelAutolockTimer();
    // Whether a timer is pending.
    bool hasPendingAutolock() const;

private:
    void expire();

    LockVault m_lockVault;
};
