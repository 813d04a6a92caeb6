#pragma once

// What the screens give an unlock: the master-password dialog, the new
// master-password screen, and what to do on a pending e-mail validation, an
// error and success. Every callback runs on the UI thread.

#include "business_logic/external_models/check_password_result/CheckPasswordResult.h"
#include "business_logic/stories/vault_unlock/UiStoryOnSelectVaultForUnlockErrors.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

// Checks one typed password: the vault is opened with it, or the dialog is
// told why not (CheckPasswordFailed, CheckPasswordTemporized,
// CheckPasswordError). Never raises.
using OnCheckPassword = std::function<QCoro::Task<CheckPasswordResult>(QString password)>;

// What the master-password dialog is opened with.
struct AskPasswordRequest {
    int64_t vaultIndex = 0;
    bool isPro = false;
    // The lines naming the vault: a personal vault's name; a Pro vault's
    // organisation name and the user's e-mail address.
    QStringList vaultDescriptors;
    // Called each time the user confirms a password; the dialog closes itself
    // on CheckPasswordSuccess.
    OnCheckPassword onCheckPassword;
    // Whether the dialog offers the forgotten-password action.
    bool canShowForgotten = false;
    bool hasProMasterPasswordBackup = false;
    // Asked once a Pro vault is open, for the master password that unsent
    // edits of this device were written under before it was changed (not
    // the password of the vault any more).
    bool forUnsentEditsUnderPreviousPassword = false;
};

// Shows the dialog; completes with the accepted password, or none when the
// user closed it.
using AskPassword = std::function<QCoro::Task<std::optional<QString>>(AskPasswordRequest request)>;
// Shows the new master-password screen; completes with the chosen password,
// or none when the user gave up.
using AskNewMasterPassword = std::function<QCoro::Task<std::optional<QString>>(bool withSpecialCharacters)>;
// The Pro server waits for this device's e-mail validation.
using OnPendingAuthorization = std::function<void(int64_t vaultIndex)>;
using OnUnlockError = std::function<void(UiStoryOnSelectVaultForUnlockErrors error)>;
using OnUnlocked = std::function<void()>;
