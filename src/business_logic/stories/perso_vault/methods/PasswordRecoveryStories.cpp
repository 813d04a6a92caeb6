// Recovering a forgotten master password with password backup keys.

#include "business_logic/stories/perso_vault/methods/PasswordRecoveryStories.h"

#include "business_logic/services/foundation/NotImplementedError.h"

#include <string>

namespace {

[[noreturn]] void passwordRecoveryNotYet(const char* member) {
    throw NotImplementedError(std::string("PasswordRecoveryStories.") + member + " is not built yet");
}

}  // namespace

QString RecoveredPersoVaultData::toString() const {
    return QStringLiteral("RecoveredPersoVaultData(vaultData: ***, passwordBackupKey: ***)");
}

QCoro::Task<RecoveredPersoVaultData> PasswordRecoveryStories::retrieveVaultDataFromPasswordBackupKey(int64_t, QString) {
    passwordRecoveryNotYet("retrieveVaultDataFromPasswordBackupKey");
}

QCoro::Task<> PasswordRecoveryStories::encryptDataWithNewPassword(int64_t, QString, QString, QString) {
    passwordRecoveryNotYet("encryptDataWithNewPassword");
}
