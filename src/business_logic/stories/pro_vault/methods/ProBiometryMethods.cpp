// The biometric unlock of a Pro vault. This platform has no biometry: no
// set-up is ever recorded, so the checks answer "not set up".

#include "business_logic/stories/pro_vault/ProVaultEngine.h"

#include "business_logic/services/foundation/NotImplementedError.h"

namespace {

[[noreturn]] void proBiometryNotYet(const char* member) {
    throw NotImplementedError(std::string("ProVaultOrchestrator.") + member + " is not built yet");
}

}  // namespace

QCoro::Task<bool> ProVaultEngine::isBiometrySetup() { proBiometryNotYet("isBiometrySetup"); }
QCoro::Task<> ProVaultEngine::setupAuthenticationWithBiometrics() {
    proBiometryNotYet("setupAuthenticationWithBiometrics");
}
QCoro::Task<> ProVaultEngine::setupAuthenticationWithoutBiometrics() {
    proBiometryNotYet("setupAuthenticationWithoutBiometrics");
}
QCoro::Task<> ProVaultEngine::_updateMasterPasswordInKeychain() { proBiometryNotYet("_updateMasterPasswordInKeychain"); }
QCoro::Task<bool> ProVaultEngine::checkAuthorizationWithBiometry() {
    proBiometryNotYet("checkAuthorizationWithBiometry");
}
QCoro::Task<BiometryAuthCancelled> ProVaultEngine::proAuthenticateWithBiometry(bool) {
    proBiometryNotYet("proAuthenticateWithBiometry");
}
