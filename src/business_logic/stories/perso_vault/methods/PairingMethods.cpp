// The pairing payload and the one-time transfers of a personal vault.

#include "business_logic/stories/perso_vault/methods/PairingMethods.h"

#include "business_logic/services/foundation/NotImplementedError.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"

namespace {

[[noreturn]] void pairingNotYet(const char* member) {
    throw NotImplementedError(std::string(member) + " is not built yet");
}

}  // namespace

QCoro::Task<DevicePairingDataToTransfer> PairingMethods::decryptPairingDataWithPassword(QString, QString) {
    pairingNotYet("PairingMethods.decryptPairingDataWithPassword");
}

QCoro::Task<DevicePairingDataToTransfer> PairingMethods::decryptPairingDataWithDefaultPassword(QString) {
    pairingNotYet("PairingMethods.decryptPairingDataWithDefaultPassword");
}

QCoro::Task<PhysicalDataTransferDTO> PersoVaultEngine::generateDevicePairingCode() {
    pairingNotYet("PersoVaultOrchestrator.generateDevicePairingCode");
}

QCoro::Task<PhysicalDataTransferDTO> PersoVaultEngine::_generatePhysicalDataTransferDTO(QString,
                                                                                         PhysicalDataTransferType) {
    pairingNotYet("PersoVaultOrchestrator._generatePhysicalDataTransferDTO");
}

void PersoVaultEngine::_checkDeviceIndexCollision() {}
