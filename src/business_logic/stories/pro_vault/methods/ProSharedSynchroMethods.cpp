// The synchronisation of a Pro vault's shared vaults, and the full
// synchronisation of the vault (main content, shared vaults, preference).

#include "business_logic/business_state/app_indicators/SyncLock.h"
#include "business_logic/business_state/exceptions/SharedVaultExceptions.h"
#include "business_logic/platform_and_web_services/api/pro/TessarynProApi.h"
#include "business_logic/services/FutureExtension.h"
#include "business_logic/stories/offline/ProVaultOfflineCache.h"
#include "business_logic/stories/pro_vault/ProSynchroHooks.h"
#include "business_logic/stories/pro_vault/ProVaultEngine.h"
#include "business_logic/stories/shared_vault/pro_shared_vault/ProSharedVaultOrchestrator.h"

#include <exception>
#include <functional>
#include <utility>

namespace {

bool proSharedSynchroIsRevoked(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const SharedVaultAccessRevokedException&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

QCoro::Task<> ProVaultEngine::_launchProSharedVaultSynchro(const SyncScope& outer, int64_t sharedVaultId) {
    const auto self = shared_from_this();
    SyncScope scope = co_await outer.nested();
    const auto found = sharedVaults.find(sharedVaultId);
    if (found == sharedVaults.end()) throw UnknownProSharedVaultError();
    const std::shared_ptr<ProSharedVaultOrchestrator> sharedVault = found->second;
    const std::shared_ptr<TessarynProApi> api = m_proApi;
    const int64_t vaultIndex = m_description.index();

    std::exception_ptr failure;
    try {
        auto synchronising = sharedVault->synchroniseSharedVault(api, scope, passwordOccurenceMap);
        co_await std::move(synchronising);
        auto caching = ProVaultOfflineCache::updateProSharedVaultOfflineCache(
            allowedOffline(), sharedVault->getCachableSharedVaultData(), vaultIndex);
        co_await std::move(caching);
        auto counting = api->getRecipientsForSharedVaults(sharedVaultId);
        const std::vector<ProSharedVaultRecipientWithEmail> recipients = co_await std::move(counting);
        setNbRecipients(sharedVaultId, static_cast<int64_t>(recipients.size()));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    if (!proSharedSynchroIsRevoked(failure)) std::rethrow_exception(failure);
    sharedVaults.erase(sharedVaultId);
    auto removing = ProVaultOfflineCache::removeProSharedVaultOfflineCache(allowedOffline(), sharedVaultId, vaultIndex);
    co_await std::move(removing);
}

QCoro::Task<> ProVaultEngine::launchSharedVaultSynchro(int64_t sharedVaultId) {
    const auto self = shared_from_this();
    SyncScope scope = co_await syncLock().acquire();
    auto running = _launchProSharedVaultSynchro(scope, sharedVaultId);
    co_await std::move(running);
    rebuildFullState();
}

QCoro::Task<> ProVaultEngine::launchFullSynchro(bool onlyIfNeededAfterOfflineChanges, bool withShamirRefresh) {
    const auto self = shared_from_this();
    SyncScope scope = co_await syncLock().acquire();
    std::exception_ptr failure;
    try {
        ProSynchroOptions options;
        options.onlyIfNeededAfterOfflineChanges = onlyIfNeededAfterOfflineChanges;
        options.withShamirRefresh = withShamirRefresh;
        auto main = _launchProVaultSynchro(scope, options);
        co_await std::move(main);

        std::vector<std::function<QCoro::Task<>()>> shared;
        for (const auto& [id, sharedVault] : sharedVaults) {
            const int64_t sharedVaultId = id;
            shared.push_back([this, &scope, sharedVaultId]() { return _launchProSharedVaultSynchro(scope, sharedVaultId); });
        }
        auto sharing = runWindowed(std::move(shared));
        co_await std::move(sharing);

        if (ProSynchroHooks::getProVaultBrowserSetupPreferences) {
            auto preferring = ProSynchroHooks::getProVaultBrowserSetupPreferences(self);
            co_await std::move(preferring);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (hasRawProVaultContent()) rebuildFullState();
    if (failure) std::rethrow_exception(failure);
}
