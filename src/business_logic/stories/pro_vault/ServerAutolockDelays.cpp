/*
 * Stores a vault's two server lock delays one after the other, then awaits the installed
 * resolution, which therefore runs only once both writes have finished. The call log and the
 * resolution slot are function-local statics shared by the whole process. The slot is returned by
 * reference, so assigning to it installs the resolution.
 */
#include "business_logic/stories/pro_vault/ServerAutolockDelays.h"

#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/PreferencePersistors.h"
#include "business_logic/services/foundation/ErrorReporter.h"

#include <exception>
#include <utility>

namespace {

std::vector<ServerAutolockDelaysCall>& autolockDelaysCallLog() {
    static std::vector<ServerAutolockDelaysCall> calls;
    return calls;
}

}  // namespace

QCoro::Task<> subStoryApplyServerAutolockDelays(std::optional<int64_t> defaultAutolockDelay,
                                                std::optional<int64_t> maxAutolockDelay, int64_t vaultIndex) {
    // Recorded outside the try and before the first await, so a call whose storing fails is still
    // logged.
    autolockDelaysCallLog().push_back({defaultAutolockDelay, maxAutolockDelay, vaultIndex});
    try {
        auto storingDefault = ServerDefaultLockDelayPersistor::set(vaultIndex, defaultAutolockDelay);
        co_await std::move(storingDefault);
        auto storingMax = ServerMaxLockDelayPersistor::set(vaultIndex, maxAutolockDelay);
        co_await std::move(storingMax);
        // The copy in the coroutine frame keeps the callable alive while it is awaited, even if
        // the slot is reassigned meanwhile.
        if (const ServerAutolockDelaysResolution resolution = serverAutolockDelaysResolution()) {
            auto resolving = resolution(defaultAutolockDelay, maxAutolockDelay, vaultIndex);
            co_await std::move(resolving);
        }
    } catch (...) {
        reportException(std::current_exception(), QStringLiteral("subStoryApplyServerAutolockDelays"));
    }
}

ServerAutolockDelaysResolution& serverAutolockDelaysResolution() {
    static ServerAutolockDelaysResolution resolution;
    return resolution;
}

const std::vector<ServerAutolockDelaysCall>& serverAutolockDelaysCalls() { return autolockDelaysCallLog(); }

void resetServerAutolockDelaysCallsForTests() { autolockDelaysCallLog().clear(); }
