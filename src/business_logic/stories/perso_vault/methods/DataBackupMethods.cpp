// The contacts' backups on the owner's side: data backups, the password
// backup key held by contacts, and their one-time forced update.

#include "business_logic/stories/perso_vault/PersoVaultEngine.h"

#include "business_logic/services/foundation/NotImplementedError.h"

namespace {

[[noreturn]] void dataBackupNotYet(const char* member) {
    throw NotImplementedError(std::string("PersoVaultOrchestrator.") + member + " is not built yet");
}

}  // namespace

QString PersoVaultEngine::_retrievePasswordHForDevice(int64_t) const {
    dataBackupNotYet("_retrievePasswordHForDevice");
}
QCoro::Task<> PersoVaultEngine::_createDataBackupWithContact(QString, QString) {
    dataBackupNotYet("_createDataBackupWithContact");
}
QCoro::Task<> PersoVaultEngine::forceRefreshPasswordBackupOnContactsSide(QString, QString, QString) {
    dataBackupNotYet("forceRefreshPasswordBackupOnContactsSide");
}
QStringList PersoVaultEngine::getDevicesHavingOtherMasterPassword() const {
    dataBackupNotYet("getDevicesHavingOtherMasterPassword");
}
// Does nothing until the contacts' backups are built.
QCoro::Task<> PersoVaultEngine::_forceUpdateBackupsIfNeeded() { co_return; }
