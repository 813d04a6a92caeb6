/*
 * Runs a one-shot countdown that locks a vault. setAutolockTimer records the delay and callback
 * and arms the timer; resetAutolockDelay goes back through it with the recorded values, and expire
 * starts the lock and then runs the callback.
 */
#include "business_logic/services/autolocked_vault/AutolockedVault.h"

#include "business_logic/services/foundation/AppTimer.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/FireAndForget.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace {

// Beyond this a delay cannot be a timer's (about 24 days); the longest offered is 12 hours.
constexpr int64_t kLongestTimerSeconds = 2'000'000;

}  // namespace

AutolockedVault::AutolockedVault(LockVault lockVault) : m_lockVault(std::move(lockVault)) {}

// Defined here, where AppTimer is a complete type, because unique_ptr needs that to delete it.
AutolockedVault::~AutolockedVault() = default;

void AutolockedVault::setAutolockTimer(int64_t seconds, std::function<void()> onLock) {
    autolockDelayInSeconds = seconds;
    onAutolock = std::move(onLock);
    // The recorded delay stays as given; only the timer's is bounded. For -5 the timer gets 0
    // while the field and the log line keep -5.
    const int64_t armed = std::clamp<int64_t>(seconds, 0, kLongestTimerSeconds);
    // The callback holds a bare this, which is why the timer must belong to this object and go
    // away with it.
    autolockTimer = startAppTimer(std::chrono::seconds(armed), AppTimer::Mode::singleShot, [this] { expire(); });
}

void AutolockedVault::resetAutolockDelay() {
    if (!hasPendingAutolock() || !autolockDelayInSeconds || !onAutolock) return;
    // onAutolock is passed by value, so it is copied before the setter overwrites the field.
    setAutolockTimer(*autolockDelayInSeconds, onAutolock);
}

void AutolockedVault::cancelAutolockTimer() {
    autolockTimer.reset();
    autolockDelayInSeconds.reset();
    onAutolock = nullptr;
}

bool AutolockedVault::hasPendingAutolock() const { return autolockTimer && autolockTimer->isActive(); }

void AutolockedVault::expire() {
    // Copies first: the lock may cancel the fields (and this timer) at once.
    const int64_t seconds = autolockDelayInSeconds.value_or(0);
    const std::function<void()> afterLock = onAutolock;
    addLog(QStringLiteral("Autolock delay (") + QString::number(seconds) + QStringLiteral(" s) expired. Locking."));
    if (m_lockVault) fireAndForget(m_lockVault(), QStringLiteral("AutolockedVault.lock"));
    if (afterLock) afterLock();
}
