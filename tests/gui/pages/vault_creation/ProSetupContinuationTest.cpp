// Where a Pro set-up goes after the server's configuration, by its single
// sign-on configurations.

#include "gui/pages/vault_creation/ProSetupContinuation.h"

#include "gui/app/Navigator.h"
#include "support/QtPrinters.h"
#include "support/gui/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Runs continueProVaultSetup on a fresh navigator for three configurations and compares the
// resulting route stack. An absent list of single sign-on configurations and an empty one have to
// lead to the same e-mail screen; a single entry is enough to lead to the choice screen instead.
TEST(ProSetupContinuation, SingleSignOnOffersTheChoiceElseTheEmailSetup) {
    struct Case {
        const char* name;
        std::optional<std::vector<SSOConfig>> ssoConfigs;
        QString screen;
    };
    const std::vector<Case> cases = {
        {"absent", std::nullopt, QStringLiteral("ProVaultEmailSetupScreen")},
        {"empty", std::vector<SSOConfig>{}, QStringLiteral("ProVaultEmailSetupScreen")},
        {"one", std::vector<SSOConfig>{{QStringLiteral("https://id.acme.example"), QStringLiteral("app")}},
         QStringLiteral("ProVaultSsoOrMailConfigScreen")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Navigator navigator;
        navigator.push(new Route(QStringLiteral("VaultListScreen")));
        ProVaultConfig config;
        config.bankName = QStringLiteral("Acme");
        config.ssoConfigs = c.ssoConfigs;
        continueProVaultSetup(navigator, config, QStringLiteral("https://pro.acme.example"));
        testsupport::drainEvents();
        // The whole stack is compared, not only its top, so the next screen has to be pushed above
        // the vault list without replacing it.
        EXPECT_EQ(navigator.routeNames(), (QStringList{QStringLiteral("VaultListScreen"), c.screen}));
    }
}

}  // namespace
