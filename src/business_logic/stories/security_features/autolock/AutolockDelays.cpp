/*
 * Works out a vault's lock delay from three optional stored values and publishes it with its upper
 * bound in process-wide observables. Values flow from the persistors through resolveAutolockDelay
 * into the notifiers. The setters write storage first and the observable second, so a failed write
 * leaves the shown value as it was. Publishing a resolved delay after a read first checks that the
 * vault is still current.
 */
#include "business_logic/stories/security_features/autolock/AutolockDelays.h"

#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/PreferencePersistors.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/StateError.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace {

// Must stay in ascending order and begin with 0: resolveAutolockDelay walks it and keeps the last
// entry that fits under the maximum.
const std::array<AutolockDurationOption, 12> kAutolockDurationOptions{{
    {"0s", 0},
    {"30s", 30},
    {"45s", 45},
    {"1min", 60},
    {"3min", 180},
    {"5min", 300},
    {"15min", 900},
    {"30min", 1800},
    {"1h", 3600},
    {"3h", 10800},
    {"6h", 21600},
    {"12h", 43200},
}};

// Zero is kept as a real value: a server maximum of 0 brings every delay down to 0, whereas -1
// means no maximum at all.
std::optional<int64_t> withoutNegative(std::optional<int64_t> seconds) {
    if (seconds && *seconds < 0) return std::nullopt;
    return seconds;
}

// The current vault's index; StateError without one.
int64_t requireCurrentVaultIndex() {
    // Throwing lets the stories that need a vault report its absence through the same handler as a
    // failed read or write.
    const std::optional<CurrentVault> current = currentVault().value();
    if (!current) throw StateError("No current vault.");
    return current->index;
}

}  // namespace

const std::array<AutolockDurationOption, 12>& platformDurationOptions() { return kAutolockDurationOptions; }

bool isAutolockDurationOption(int64_t seconds) {
    for (const AutolockDurationOption& option : kAutolockDurationOptions) {
        if (option.seconds == seconds) return true;
    }
    return false;
}

// Example with a stored delay of 3600 and a server maximum of 1000: the smaller is 1000, which is
// no option and becomes 1800; that is above 1000, so the loop settles on 900. With 60 stored and a
// maximum of 600 the result is simply 60.
AutolockDelayState resolveAutolockDelay(std::optional<int64_t> serverDefault, std::optional<int64_t> serverMax,
                                        std::optional<int64_t> storedDelay) {
    serverDefault = withoutNegative(serverDefault);
    serverMax = withoutNegative(serverMax);
    int64_t candidate = 0;
    // The server default is not limited here. With nothing stored, a default of 3600 and a maximum
    // of 300, the candidate stays 3600 until the last step lowers it to 300.
    if (!storedDelay || !isAutolockDurationOption(*storedDelay)) candidate = serverDefault.value_or(platformDefaultDuration);
    else if (!serverMax) candidate = *storedDelay;
    else candidate = std::min(*storedDelay, *serverMax);
    // Has to come before the comparison with the maximum, since the 1800 put in here may itself be
    // too long.
    if (!isAutolockDurationOption(candidate)) candidate = platformDefaultDuration;
    if (serverMax && candidate > *serverMax) {
        // The options start at 0, which no maximum left here is below.
        for (const AutolockDurationOption& option : kAutolockDurationOptions) {
            if (option.seconds <= *serverMax) candidate = option.seconds;
        }
    }
    // The maximum is returned as the server gave it, not rounded to an option: 1000 stays 1000
    // although the delay becomes 900.
    return {candidate, serverMax.value_or(kDefaultMaxAutolockDelay)};
}

ObservableValue<int64_t>& autolockDelayNotifier() {
    static ObservableValue<int64_t> value(platformDefaultDuration, QStringLiteral("autolockDelayNotifier"));
    return value;
}

ObservableValue<int64_t>& autolockMaxDelayNotifier() {
    static ObservableValue<int64_t> value(kDefaultMaxAutolockDelay, QStringLiteral("autolockMaxDelayNotifier"));
    return value;
}

ObservableValue<bool>& shouldAutolockWithSessionState() {
    static ObservableValue<bool> value(false, QStringLiteral("shouldAutolockWithSessionState"));
    return value;
}

void _initAutolockDelayState(std::optional<int64_t> serverDefault, std::optional<int64_t> serverMax,
                             std::optional<int64_t> storedDelay) {
    // Resolved once for both notifiers, so the delay and its bound come from the same three
    // inputs.
    const AutolockDelayState state = resolveAutolockDelay(serverDefault, serverMax, storedDelay);
    autolockDelayNotifier().setValue(state.delay);
    autolockMaxDelayNotifier().setValue(state.maxDelay);
}

QCoro::Task<AutolockDelayState> readAutolockDelayState(int64_t vaultIndex) {
    const std::optional<int64_t> stored = co_await LockDelayPersistor::getAutolockDelayInSeconds(vaultIndex);
    const std::optional<int64_t> serverDefault = co_await ServerDefaultLockDelayPersistor::get(vaultIndex);
    const std::optional<int64_t> serverMax = co_await ServerMaxLockDelayPersistor::get(vaultIndex);
    co_return resolveAutolockDelay(serverDefault, serverMax, stored);
}

QCoro::Task<> storyInitAutolockDelay() {
    const QString story = QStringLiteral("storyInitAutolockDelay");
    addLog(story);
    try {
        // Kept as a whole for the comparison after the reads, which suspend and leave time for a
        // vault change.
        const std::optional<CurrentVault> current = currentVault().value();
        if (!current) co_return;
        const AutolockDelayState state = co_await readAutolockDelayState(current->index);
        // Another vault that became current meanwhile runs its own resolution.
        if (currentVault().value() != current) co_return;
        autolockDelayNotifier().setValue(state.delay);
        autolockMaxDelayNotifier().setValue(state.maxDelay);
    } catch (...) {
        reportException(std::current_exception(), story);
    }
}

QCoro::Task<> storySetAutolockDelay(std::optional<int64_t> seconds) {
    const QString story = QStringLiteral("storySetAutolockDelay");
    addLog(story + u' ' + (seconds ? QString::number(*seconds) : QStringLiteral("null")));
    if (!seconds) co_return;
    try {
        const int64_t index = requireCurrentVaultIndex();
        // Callers should pass one of the options: a value such as 61 would be stored as it is, and
        // the next resolution would treat it as absent.
        co_await LockDelayPersistor::setAutolockDelayInSeconds(index, *seconds);
        // AutolockWatcher listens to this notifier, so a change made while the application is
        // hidden also restarts the current vault's timer.
        autolockDelayNotifier().setValue(*seconds);
    } catch (...) {
        reportException(std::current_exception(), story);
    }
}

QCoro::Task<> storyInitShouldAutolockWithSession() {
    const QString story = QStringLiteral("storyInitShouldAutolockWithSession");
    addLog(story);
    try {
        const int64_t index = requireCurrentVaultIndex();
        // The index is taken before the suspension, so the read concerns the vault that was
        // current when the story began.
        const bool should = co_await LockWithSessionPersistor::getShouldAutolockWithSession(index);
        shouldAutolockWithSessionState().setValue(should);
    } catch (...) {
        reportException(std::current_exception(), story);
    }
}

QCoro::Task<> storySetShouldAutolockWithSession(bool value) {
    const QString story = QStringLiteral("storySetShouldAutolockWithSession");
    addLog(story + QStringLiteral(": value=") + (value ? QStringLiteral("true") : QStringLiteral("false")));
    try {
        const int64_t index = requireCurrentVaultIndex();
        co_await LockWithSessionPersistor::setShouldAutolockWithSession(index, value);
        shouldAutolockWithSessionState().setValue(value);
    } catch (...) {
        reportException(std::current_exception(), story);
    }
}

QCoro::Task<> applyServerAutolockDelaysOfCurrentVault(std::optional<int64_t> serverDefault,
                                                      std::optional<int64_t> serverMax, int64_t vaultIndex) {
    const std::optional<CurrentVault> current = currentVault().value();
    // Spares the read for a vault that is not on screen; the same test is repeated after the read,
    // because the suspension can outlast the vault.
    if (!current || current->index != vaultIndex) co_return;
    const std::optional<int64_t> stored = co_await LockDelayPersistor::getAutolockDelayInSeconds(vaultIndex);
    // The current vault may have changed meanwhile: its own values decide then.
    const std::optional<CurrentVault> now = currentVault().value();
    if (!now || now->index != vaultIndex) co_return;
    _initAutolockDelayState(serverDefault, serverMax, stored);
}
