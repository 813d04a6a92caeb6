// Opening a Pro vault, with its server or from its offline cache.

#include "business_logic/stories/pro_vault/ProVaultEngine.h"

#include "business_logic/services/foundation/NotImplementedError.h"

QCoro::Task<std::vector<std::exception_ptr>> ProVaultEngine::initVaultData(bool) {
    throw NotImplementedError("ProVaultEngine::initVaultData");
    co_return {};
}

QCoro::Task<std::vector<std::exception_ptr>> ProVaultEngine::initVaultDataOffline(RawProVaultOfflineCacheContent) {
    throw NotImplementedError("ProVaultEngine::initVaultDataOffline");
    co_return {};
}
