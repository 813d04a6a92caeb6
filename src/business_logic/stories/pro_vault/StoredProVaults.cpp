#include "business_logic/stories/pro_vault/StoredProVaults.h"

#include "business_logic/services/foundation/NotImplementedError.h"

void createStoredProVaultOrchestrators(VaultListOrchestrator&) {
    throw NotImplementedError("createStoredProVaultOrchestrators is not built yet");
}

QCoro::Task<> initProVault(std::shared_ptr<ProVaultOrchestrator>) {
    throw NotImplementedError("initProVault is not built yet");
}

void armApplicationTimer(std::chrono::seconds, std::function<void()>) {
    throw NotImplementedError("armApplicationTimer is not built yet");
}

void startPeriodicTasks(const PeriodicTimerArm&) { throw NotImplementedError("startPeriodicTasks is not built yet"); }
