/*
 * Looks the bridge up in the service registry on each call and turns whatever it throws into a
 * report, so the caller carries on as usual.
 */
#include "business_logic/business_state/vault_list/BrowserExtensionRefresh.h"

#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/ServiceRegistry.h"

void broadcastRefreshVaultsInBrowserExtensions() {
    const auto bridge = ServiceRegistry::instance().get<BrowserExtensionRefresh>();
    if (!bridge) return;
    try {
        bridge->broadcastRefreshVaultsInBrowserExtensions();
    } catch (...) {
        reportCurrentException(QStringLiteral("broadcastRefreshVaultsInBrowserExtensions"));
    }
}
