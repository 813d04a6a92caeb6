// Leaving a Pro shared vault: the user is removed from its recipients.

#include "business_logic/platform_and_web_services/api/pro/TessarynProApi.h"
#include "business_logic/stories/offline/ProVaultOfflineCache.h"
#include "business_logic/stories/pro_vault/ProVaultEngine.h"

#include <utility>

namespace {

// Trimmed, letter case ignored: two colleagues' addresses may differ only by a
// sub-address, which must not make them the same person.
bool leaveSharedVaultSameEmail(const QString& a, const QString& b) {
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

}  // namespace

QCoro::Task<> ProVaultEngine::leaveSharedVault(int64_t sharedVaultId, std::optional<int64_t> recipientId) {
    auto leaving = leaveSharedVaultSteps(sharedVaultId, recipientId, true);
    co_await std::move(leaving);
}

QCoro::Task<> ProVaultEngine::leaveSharedVaultSteps(int64_t sharedVaultId, std::optional<int64_t> recipientId,
                                                    bool withStateRebuild) {
    const auto self = shared_from_this();
    const std::shared_ptr<TessarynProApi> api = m_proApi;
    if (!recipientId) {
        auto listing = api->getRecipientsForSharedVaults(sharedVaultId);
        const std::vector<ProSharedVaultRecipientWithEmail> recipients = co_await std::move(listing);
        for (const ProSharedVaultRecipientWithEmail& recipient : recipients) {
            if (leaveSharedVaultSameEmail(recipient.email, m_description.email())) {
                recipientId = recipient.id;
                break;
            }
        }
        if (!recipientId) throw OwnProRecipientNotFoundException();
    }
    auto removing = api->removeRecipientsFromSharedVault({*recipientId}, sharedVaultId);
    co_await std::move(removing);

    sharedVaults.erase(sharedVaultId);
    // Also out of the offline cache, so that an offline unlock no longer shows it.
    auto uncaching = ProVaultOfflineCache::removeProSharedVaultOfflineCache(allowedOffline(), sharedVaultId,
                                                                           m_description.index());
    co_await std::move(uncaching);
    if (!withStateRebuild) co_return;
    rebuildFullState();
    // Its unsent edits go with it.
    auto persisting = persistPendingEdits();
    co_await std::move(persisting);
}
