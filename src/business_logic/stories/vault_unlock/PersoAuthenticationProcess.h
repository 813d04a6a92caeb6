#pragma once

// One attempt at unlocking a personal vault: with the built-in master
// password when the vault has none of its own, otherwise through the
// master-password dialog. Build it with std::make_shared (the dialog's check
// keeps it alive); one object per attempt.

#include "business_logic/stories/vault_unlock/VaultUnlockCallbacks.h"

#include <QCoroTask>

#include <cstdint>
#include <memory>

class PersoAuthenticationProcess : public std::enable_shared_from_this<PersoAuthenticationProcess> {
public:
    PersoAuthenticationProcess(int64_t vaultIndex, AskPassword askPassword);

    // Logs "PersoAuthenticationProcess.tryAllAuthMethods". True when the vault
    // opened with the built-in password (no dialog), or when the dialog
    // (the vault's name as its only line) returned a password; false when the
    // user closed it. Any other failure of the built-in password's attempt
    // (no vault file, ...) is raised. The loader is hidden on every way out.
    QCoro::Task<bool> tryAllAuthMethods();

    // The dialog's check: the vault opened with the password
    // (CheckPasswordSuccess), a wrong password (CheckPasswordFailed), or any
    // other failure reported under "_unlockPersoVaultWithPassword"
    // (CheckPasswordError, with the error when it is one of the system's own).
    QCoro::Task<CheckPasswordResult> unlockWithPassword(QString password);

private:
    const int64_t m_vaultIndex;
    const AskPassword m_askPassword;
};
