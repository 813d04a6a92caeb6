/*
 * Fetches a Pro vault's data and opens its encrypted text. A failed fetch is held as an exception
 * pointer, sorted into a kind of revocation, answered with that kind's local clean-up, then raised
 * again, so that the caller sees the original exception once the clean-up is done. Opening hands
 * the text and a copy of the client's master password to the vault's ProVaultDataKey.
 */
#include "business_logic/stories/pro_vault/ProVaultDataFetch.h"

#include "business_logic/business_state/exceptions/AuthenticationExceptions.h"
#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/platform_and_web_services/api/pro/TessarynProApi.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "business_logic/stories/offline/ProVaultOfflineCache.h"
#include "business_logic/stories/pro_vault/ProSynchroHooks.h"
#include "business_logic/stories/pro_vault/ProVaultDataKey.h"
#include "business_logic/stories/pro_vault/VaultRemovalSubStories.h"

#include <exception>
#include <string_view>
#include <utility>

namespace {

enum class ProDataRevocation { none, byAdmin, device };

// Rethrowing is how the type behind an exception_ptr is read; failure must not be null, as
// std::rethrow_exception requires. Anything but the two revocations, even an exception outside
// std::exception, gives none.
ProDataRevocation proDataRevocationOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const RevokedByAdminException&) {
        return ProDataRevocation::byAdmin;
    } catch (const ProDeviceRevokedException&) {
        return ProDataRevocation::device;
    } catch (...) {
        return ProDataRevocation::none;
    }
}

}  // namespace

QCoro::Task<ProDataResponse> fetchProVaultData(std::shared_ptr<TessarynProApi> api, int64_t vaultIndex,
                                               const SyncScope& scope, bool withRevokedScreenEffect) {
    std::exception_ptr failure;
    try {
        auto fetching = api->getVaultData();
        co_return co_await std::move(fetching);
    } catch (...) {
        // The language forbids co_await inside a handler, so the failure is carried out of it and
        // the clean-up awaits below.
        failure = std::current_exception();
    }
    switch (proDataRevocationOf(failure)) {
        case ProDataRevocation::byAdmin: {
            auto removing = ProVaultOfflineCache::removeOfflineCache(vaultIndex);
            co_await std::move(removing);
            break;
        }
        case ProDataRevocation::device: {
            if (withRevokedScreenEffect && ProSynchroHooks::onProVaultRevokedUIEffect) {
                auto showing = ProSynchroHooks::onProVaultRevokedUIEffect();
                co_await std::move(showing);
            }
            // scope is a reference used after suspensions, so the caller must keep its section
            // alive until this task ends.
            auto deleting = subStoryDeleteProVaultFromVaultListAndLocalData(vaultIndex, scope);
            co_await std::move(deleting);
            break;
        }
        case ProDataRevocation::none:
            break;
    }
    std::rethrow_exception(failure);
}

QCoro::Task<RawProVaultContent> openProVaultData(QString encryptedData, std::shared_ptr<TessarynProApi> api,
                                                 std::shared_ptr<ProVaultDataKey> key) {
    // Tested first because masterPassword() is dereferenced on the next line.
    if (!api->hasMasterPassword()) throw WrongMasterPasswordException();
    auto opening = key->open(std::move(encryptedData), SecretBuffer::copyOf(api->masterPassword()->view()));
    co_return co_await std::move(opening);
}
