/*
 * Reads the vault's whole cache text through the persistor and answers only whether one came back,
 * without looking at it.
 */
#include "business_logic/stories/offline/HasOfflineCache.h"

#include "business_logic/platform_and_web_services/local_filesystem/ProVaultOfflineCachePersistor.h"

#include <optional>
#include <utility>

QCoro::Task<bool> hasOfflineCache(int64_t vaultIndex) {
    auto reading = ProVaultOfflineCachePersistor::read(vaultIndex);
    const std::optional<QString> text = co_await std::move(reading);
    co_return text.has_value();
}
