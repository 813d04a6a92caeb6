// Unlocking the vault and its master password.

#include "business_logic/stories/perso_vault/PersoVaultEngine.h"

#include "business_logic/services/foundation/NotImplementedError.h"

namespace {

[[noreturn]] void authMethodsNotYet(const char* member) {
    throw NotImplementedError(std::string("PersoVaultOrchestrator.") + member + " is not built yet");
}

}  // namespace

QCoro::Task<> PersoVaultEngine::authWithPassword(QString) { authMethodsNotYet("authWithPassword"); }
QCoro::Task<> PersoVaultEngine::authWithoutPassword() { authMethodsNotYet("authWithoutPassword"); }
QCoro::Task<PersoVaultDecryptedFile> PersoVaultEngine::_authenticateWithPassword(QString) {
    authMethodsNotYet("_authenticateWithPassword");
}
QCoro::Task<PersoVaultDecryptedFile> PersoVaultEngine::_authenticateWithoutPassword() {
    authMethodsNotYet("_authenticateWithoutPassword");
}
bool PersoVaultEngine::checkPassword(const QString&) const { authMethodsNotYet("checkPassword"); }
bool PersoVaultEngine::hasPassword() const { authMethodsNotYet("hasPassword"); }
QCoro::Task<> PersoVaultEngine::registerPassword(QString) { authMethodsNotYet("registerPassword"); }
QCoro::Task<> PersoVaultEngine::removePassword() { authMethodsNotYet("removePassword"); }
QString PersoVaultEngine::_getLastPasswordBackupKey() const { authMethodsNotYet("_getLastPasswordBackupKey"); }
