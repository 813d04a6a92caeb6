// Password backups of a Pro vault: the master password sealed to the backup
// key of each of the user's devices.

#include "business_logic/stories/pro_vault/ProVaultEngine.h"

#include "business_logic/services/foundation/NotImplementedError.h"

QCoro::Task<> ProVaultEngine::registerPasswordBackups() {
    throw NotImplementedError("ProVaultOrchestrator.registerPasswordBackups is not built yet");
}
