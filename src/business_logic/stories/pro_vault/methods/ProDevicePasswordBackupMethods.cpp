// This device's password backup key of a Pro vault.

#include "business_logic/stories/pro_vault/ProVaultEngine.h"

#include "business_logic/services/foundation/NotImplementedError.h"

QCoro::Task<> ProVaultEngine::registerPasswordBackupForCurrentDevice() {
    throw NotImplementedError("ProVaultEngine::registerPasswordBackupForCurrentDevice");
    co_return;
}

QCoro::Task<> ProVaultEngine::registerPasswordBackupForCurrentDevice(const SyncScope&) {
    throw NotImplementedError("ProVaultEngine::registerPasswordBackupForCurrentDevice");
    co_return;
}

QCoro::Task<bool> ProVaultEngine::hasMismatchedPublicPasswordBackupKey() {
    throw NotImplementedError("ProVaultEngine::hasMismatchedPublicPasswordBackupKey");
    co_return false;
}
