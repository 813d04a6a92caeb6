// The full synchronisation of a personal vault, the synchronisation of one of
// its shared vaults, the routing of events into a shared vault and the pull of
// the trusted contacts' messages.

#include "business_logic/services/foundation/NotImplementedError.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"

QCoro::Task<std::vector<std::exception_ptr>> PersoVaultEngine::launchFullSynchro() {
    throw NotImplementedError("PersoVaultOrchestrator.launchFullSynchro is not built yet");
}

QCoro::Task<std::vector<std::exception_ptr>> PersoVaultEngine::launchFullSynchro(const SyncScope&) {
    throw NotImplementedError("PersoVaultOrchestrator.launchFullSynchro is not built yet");
}

QCoro::Task<> PersoVaultEngine::launchSharedVaultSynchro(QString) {
    throw NotImplementedError("PersoVaultOrchestrator.launchSharedVaultSynchro is not built yet");
}

QCoro::Task<> PersoVaultEngine::_applySharedEvent(QString, TessarynEvent, bool) {
    throw NotImplementedError("PersoVaultOrchestrator._applySharedEvent is not built yet");
}

QCoro::Task<PersoVaultEngine::TrustedContactPull> PersoVaultEngine::_pullTrustedContactEvents(QString) {
    throw NotImplementedError("PersoVaultOrchestrator._pullTrustedContactEvents is not built yet");
}
