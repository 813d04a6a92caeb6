/*
 * Holds one shared website list and refills it on request for the current vault. A personal vault
 * is served at once from persoWebsites(), a Pro vault by awaiting its orchestrator. Each load
 * publishes a new const vector, so a reader still holding the earlier pointer keeps an unchanged
 * list.
 */
#include "business_logic/business_state/vault_values/WebsiteList.h"

#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/StateError.h"
#include "business_logic/services/perso_websites/PersoWebsites.h"

#include <optional>
#include <utility>

ObservableValue<WebsiteList>& websiteListState() {
    // Starts as an empty vector and not as a null pointer, so a reader can dereference it before
    // the first load.
    static ObservableValue<WebsiteList> value(std::make_shared<const std::vector<WebsiteConfig>>(),
                                              QStringLiteral("websiteListState"));
    return value;
}

QCoro::Task<> initWWebsiteList() {
    const std::optional<CurrentVault> vault = currentVault().value();
    if (!vault) co_return;
    try {
        if (!vault->isPro) {
            websiteListState().setValue(std::make_shared<const std::vector<WebsiteConfig>>(persoWebsites()));
            co_return;
        }
        const ProVaultOrchestratorPtr orchestrator = proVault(vault->index);
        // Thrown so that this case ends in the same catch as a failed server call.
        if (!orchestrator) throw StateError("The current vault has no orchestrator");
        std::vector<WebsiteConfig> websites = co_await orchestrator->getUrlList();
        websiteListState().setValue(std::make_shared<const std::vector<WebsiteConfig>>(std::move(websites)));
    } catch (...) {
        reportCurrentException(QStringLiteral("initWebsiteList"));
    }
}
