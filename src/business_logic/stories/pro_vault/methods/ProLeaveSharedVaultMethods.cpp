// Leaving a Pro shared vault.

#include "business_logic/stories/pro_vault/ProVaultEngine.h"

#include "business_logic/services/foundation/NotImplementedError.h"

QCoro::Task<> ProVaultEngine::leaveSharedVault(int64_t, std::optional<int64_t>) {
    throw NotImplementedError("ProVaultEngine::leaveSharedVault");
    co_return;
}
