// The synchronisation of one personal shared vault with the personal server,
// and the drop of a shared vault this user no longer belongs to.

#include "business_logic/services/foundation/NotImplementedError.h"
#include "business_logic/stories/perso_vault/PersoSyncQueueRules.h"
#include "business_logic/stories/shared_vault/perso_shared_vault/PersoSharedVaultOrchestrator.h"

QCoro::Task<bool> PersoSharedVaultOrchestrator::synchronizeSharedVault() {
    throw NotImplementedError("PersoSharedVaultOrchestrator.synchronizeSharedVault is not built yet");
}

QCoro::Task<bool> PersoSharedVaultOrchestrator::synchronizeSharedVault(const SyncScope&) {
    throw NotImplementedError("PersoSharedVaultOrchestrator.synchronizeSharedVault is not built yet");
}

void PersoSharedVaultOrchestrator::_resolveSharedVaultEditionConflicts(std::string_view kind,
                                                                       const QString& elementId,
                                                                       const DateTimeValue& date) {
    PersoSyncQueueRules::resolveEditionConflicts(content().eventQueue, kind, elementId, date);
}

QCoro::Task<> PersoSharedVaultOrchestrator::onSharedVaultRevoked(int64_t, QString, QString, QString, int64_t,
                                                                  QString) {
    throw NotImplementedError("PersoSharedVaultOrchestrator.onSharedVaultRevoked is not built yet");
}

QCoro::Task<> PersoSharedVaultOrchestrator::runSharedVaultSynchroSteps() {
    throw NotImplementedError("PersoSharedVaultOrchestrator.synchronizeSharedVault is not built yet");
}
