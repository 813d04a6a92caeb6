#pragma once

// The stories of the forgotten-password screens of a Pro vault: asking for a
// reset, and resetting with the e-mailed code (the single sign-on reset runs
// the same common part with its session). UI thread only.
//
// Callbacks: onError receives the TessarynException raised, or a null pointer
// for any other failure; askNewPassword completes with the new password, or
// none when the user gave up (then nothing else happens).

#include "business_logic/stories/pro_vault/master_password_reset/MasterPasswordResetType.h"

#include <QString>

#include <QCoroTask>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>

class MasterPasswordResetStories {
public:
    using OnError = std::function<void(std::exception_ptr tessarynExceptionOrNull)>;
    using Callback = std::function<void()>;
    using AskNewPassword = std::function<QCoro::Task<std::optional<QString>>()>;

    // Logs, shows the loader, asks the vault's server for a reset: onMailSent
    // or onPendingAdminCheck. Failures: onError, reported under the story's name.
    static QCoro::Task<> storyRequestMasterPasswordReset(OnError onError, Callback onMailSent,
                                                         Callback onPendingAdminCheck, int64_t vaultIndex);

    // _resetMasterPassword with the code as a MasterPasswordResetWithToken.
    static QCoro::Task<> storyVerifyMasterPasswordResetCode(OnError onError, Callback onSuccess,
                                                            AskNewPassword askNewPassword, Callback onOpenVault,
                                                            QString code, int64_t vaultIndex);

    // The old password recovered from this device's backup, the new one asked
    // for and set (the vault opened with it; the failures that did not stop it
    // reported under "_resetMasterPassword"), then onSuccess, the vault made
    // current, onOpenVault. Failures: onError, reported under "_resetMasterPassword".
    // A reset of a locked vault that stops short of the new password (given
    // up, or a failure) leaves it locked with no recovered password nor
    // session in its client.
    static QCoro::Task<> _resetMasterPassword(OnError onError, Callback onSuccess, AskNewPassword askNewPassword,
                                              Callback onOpenVault, MasterPasswordResetType resetType,
                                              int64_t vaultIndex);
};
