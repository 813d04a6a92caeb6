// Creating, restoring and pairing a personal vault on this device.

#include "business_logic/stories/perso_vault/methods/PersoVaultCreateMethod.h"

#include "business_logic/services/foundation/NotImplementedError.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"

namespace {

[[noreturn]] void persoCreateNotYet(const char* member) {
    throw NotImplementedError(std::string("PersoVaultCreateMethod.") + member + " is not built yet");
}

}  // namespace

QCoro::Task<std::shared_ptr<PersoVaultEngine>> PersoVaultCreateMethod::createViriginVault(PersoVaultPublicDescription) {
    persoCreateNotYet("createViriginVault");
}

QCoro::Task<std::shared_ptr<PersoVaultEngine>> PersoVaultCreateMethod::restorePersoVault(PersoVaultPublicDescription,
                                                                                         QString, QString,
                                                                                         DataBackupToRestore, QString) {
    persoCreateNotYet("restorePersoVault");
}

QCoro::Task<std::shared_ptr<PersoVaultEngine>> PersoVaultCreateMethod::createPersoVaultFromPairingData(
    PersoVaultPublicDescription, DevicePairingDataToTransfer, std::optional<QString>) {
    persoCreateNotYet("createPersoVaultFromPairingData");
}
