// Biometric unlock: this platform has none.

#include "business_logic/stories/perso_vault/PersoVaultEngine.h"

#include "business_logic/services/foundation/NotImplementedError.h"

namespace {

[[noreturn]] void biometryMethodsNotYet(const char* member) {
    throw NotImplementedError(std::string("PersoVaultOrchestrator.") + member + " is not built yet");
}

}  // namespace

QCoro::Task<bool> PersoVaultEngine::isBiometrySetup() { biometryMethodsNotYet("isBiometrySetup"); }
QCoro::Task<> PersoVaultEngine::setupAuthenticationWithBiometrics() {
    biometryMethodsNotYet("setupAuthenticationWithBiometrics");
}
QCoro::Task<> PersoVaultEngine::setupAuthenticationWithoutBiometrics() {
    biometryMethodsNotYet("setupAuthenticationWithoutBiometrics");
}
QCoro::Task<> PersoVaultEngine::_updateMasterPasswordInKeychain() {
    biometryMethodsNotYet("_updateMasterPasswordInKeychain");
}
QCoro::Task<bool> PersoVaultEngine::checkAuthorizationWithBiometry() {
    biometryMethodsNotYet("checkAuthorizationWithBiometry");
}
QCoro::Task<> PersoVaultEngine::authenticateWithBiometry(bool) { biometryMethodsNotYet("authenticateWithBiometry"); }
