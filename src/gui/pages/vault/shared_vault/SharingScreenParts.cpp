/*
 * Turns a failure into a text and works out from the navigator's routes how to leave a
 * shared-vault screen.
 */
#include "gui/pages/vault/shared_vault/SharingScreenParts.h"

#include "business_logic/business_state/exceptions/TessarynException.h"
#include "gui/app/Navigator.h"
#include "gui/l10n/TessarynCoreExceptionTranslations.h"

namespace sharingscreens {

QString failureMessage(const TessarynException* error) {
    if (error) {
        if (std::optional<QString> message = TessarynCoreExceptionTranslations::t(*error)) return *message;
    }
    return genericErrorMessage();
}

bool isOnStack(const Navigator* navigator, const Route* route) {
    if (!navigator || !route) return false;
    // Compares addresses and never reads through route.
    for (const Route* shown : navigator->routes())
        if (shown == route) return true;
    return false;
}

void popBackToVaultScreen(Navigator& navigator, Route* route) {
    bool vaultScreenBelow = false;
    for (const Route* shown : navigator.routes()) {
        // The search ends at route, so a vault screen counts only when listed before it: with
        // VaultScreen then route, popUntil runs; with route alone, route itself is popped.
        if (shown == route) break;
        if (shown->routeName() == QLatin1String("VaultScreen")) vaultScreenBelow = true;
    }
    if (vaultScreenBelow) navigator.popUntil([](const Route& shown) { return shown.routeName() == QLatin1String("VaultScreen"); });
    else navigator.popRoute(route);
}

}  // namespace sharingscreens
