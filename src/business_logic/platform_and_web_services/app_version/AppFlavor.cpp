/*
 * Holds the flavour of the run in one atomic integer, which initAppFlavor() must set before
 * appFlavor() can read it; forgetAppFlavor() puts it back to unset.
 */
#include "business_logic/platform_and_web_services/app_version/AppFlavor.h"

#include "business_logic/services/foundation/LateInitializationError.h"

#include <atomic>

namespace {

// -1: not set yet; otherwise the AppFlavor value.
std::atomic<int> g_appFlavor{-1};

}  // namespace

QString appFlavorName(AppFlavor flavour) {
    return flavour == AppFlavor::dev ? QStringLiteral("dev") : QStringLiteral("prod");
}

QString toString(AppFlavor flavour) { return QStringLiteral("AppFlavor.") + appFlavorName(flavour); }

void initAppFlavor() {
    int unset = -1;
    // The swap succeeds only from -1, so of two racing calls one sets the value and the other
    // throws.
    if (!g_appFlavor.compare_exchange_strong(unset, static_cast<int>(AppFlavor::prod))) {
        throw LateInitializationError::alreadyInitialized("appFlavor");
    }
}

AppFlavor appFlavor() {
    const int value = g_appFlavor.load();
    if (value < 0) throw LateInitializationError::notInitialized("appFlavor");
    return static_cast<AppFlavor>(value);
}

void forgetAppFlavor() { g_appFlavor.store(-1); }
