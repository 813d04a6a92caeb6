#pragma once

// How the current vault is protected: defining a master password (a Pro
// vault's new password, or a personal vault's own one), going back to the
// built-in password of personal vaults, proving the current password before
// a change, and reopening a locked personal vault whose password was
// forgotten with the password backup keys a trusted contact hands over as a
// one-time transfer.
//
// Biometric unlock is not available on this platform: the biometric
// confirmation never succeeds and no biometric set-up is suggested.
//
// Password-backup link: "tessaryn://password-backup-protocol?code=<transfer code>".
//
// Callbacks run on the UI thread; every way out of a story hides the loader.
// Passwords, codes, backup keys and recovered vault data never reach a log
// line or a report.

#include "business_logic/stories/vault_unlock/VaultUnlockCallbacks.h"

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>

class MasterPasswordStories {
public:
    using Callback = std::function<void()>;
    using OnException = std::function<void(std::exception_ptr exception)>;
    // The new master-password screen, asking for special characters or not;
    // completes with the chosen password, or none when the user gave up.
    using AskNewPasswordWithRule = std::function<QCoro::Task<std::optional<QString>>(bool requireSpecialCharacters)>;
    using AskNewPassword = std::function<QCoro::Task<std::optional<QString>>()>;
    // Shows the password dialog with that check; completes with the accepted
    // password, or none when the user closed it.
    using AskPasswordWithCheck = std::function<QCoro::Task<std::optional<QString>>(OnCheckPassword onCheckPassword)>;

    static inline const QString kPasswordBackupLinkHost = QStringLiteral("password-backup-protocol");

    // Logs "storyDefineMasterPassword". Nothing without a current vault. The
    // new password is asked for (special characters required for a Pro
    // vault); given up: nothing more. With the loader shown, a Pro vault
    // changes its master password (re-encrypted and uploaded), a personal
    // vault makes it its own (the other devices learn it): onSuccess().
    // onSuggestBiometry() only where biometric unlock exists and is off for
    // the vault: never here. Failures: onError(the TessarynException, or
    // null), reported under "storyDefineMasterPassword".
    static QCoro::Task<> storyDefineMasterPassword(OnException onError, Callback onSuccess,
                                                  AskNewPasswordWithRule askNewPassword, Callback onSuggestBiometry);

    // Logs "storyRemoveMasterPassword". Nothing without a current vault. The
    // current personal vault goes back to the built-in master password, with
    // the loader shown: onSuccess(), then biometric unlock is switched off for
    // it. A Pro vault is refused. Failures: onError(the TessarynException, or
    // null), reported under "storyRemoveMasterPassword".
    static QCoro::Task<> storyRemoveMasterPassword(OnException onError, Callback onSuccess);

    // Logs "storyAuthenticateToUpdateMasterPassword". True when the user
    // proved the current vault's master password in the dialog (whose check
    // is checkPassword; a wrong one keeps it open); false when the dialog was
    // closed, without a current vault, or on a failure (reported under
    // "storyAuthenticateToUpdateMasterPassword").
    static QCoro::Task<bool> storyAuthenticateToUpdateMasterPassword(AskPasswordWithCheck askPassword);

    // Logs "checkPassword". CheckPasswordSuccess when the password equals the
    // current vault's master password (compared in constant time), else
    // CheckPasswordFailed (also without a current vault). Never raises.
    static QCoro::Task<CheckPasswordResult> checkPassword(QString password);

    // Logs "storySubmitPersoPasswordForgottenCode". The locked personal vault
    // of that index: the contact's transfer (a password recovery) gives the
    // password backup keys, which must open the backup of the master
    // password kept in the vault file and, through it, the vault's data; then
    // the new password is asked for (given up: nothing is written, no
    // callback); the vault file is written under it, the vault opened and the
    // password registered: onPasswordUpdated(), the vault made current,
    // onOpenVault(). Failures are reported under
    // "storySubmitPersoPasswordForgottenCode": onError(the TessarynException:
    // the transfer's refusals, PhysicalTransferBadCode for a malformed code,
    // DecryptionException for keys that do not open the backup,
    // EmptyVaultDataException without a vault file) or onUnexpectedError().
    static QCoro::Task<> storySubmitPersoPasswordForgottenCode(QString code, int64_t vaultIndex,
                                                              AskNewPassword askNewPassword,
                                                              Callback onPasswordUpdated, Callback onOpenVault,
                                                              OnException onError, Callback onUnexpectedError);

    // A text that reads as a password-backup link: scheme "tessaryn", host
    // "password-backup-protocol", a "code" parameter.
    static bool storyValidatePersoPasswordForgottenQrCode(const QString& text);
};
