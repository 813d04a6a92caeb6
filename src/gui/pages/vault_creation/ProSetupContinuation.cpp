/*
 * Picks the next set-up screen from the server's configuration and pushes it with the
 * configuration and address as arguments.
 */
#include "gui/pages/vault_creation/ProSetupContinuation.h"

#include "gui/app/Navigator.h"
#include "gui/services/ScreenFactory.h"

void continueProVaultSetup(Navigator& navigator, const ProVaultConfig& bankConfig, const QString& url) {
    // An absent list and an empty one both mean no single sign-on.
    const bool singleSignOn = bankConfig.ssoConfigs && !bankConfig.ssoConfigs->empty();
    const ScreenName screen =
        singleSignOn ? ScreenNames::ProVaultSsoOrMailConfigScreen : ScreenNames::ProVaultEmailSetupScreen;
    // The push stands when its task is dropped.
    navigator.push(ScreenFactory::create(
        screen, ScreenArguments().set(QStringLiteral("bankConfig"), bankConfig).set(QStringLiteral("url"), url)));
}
