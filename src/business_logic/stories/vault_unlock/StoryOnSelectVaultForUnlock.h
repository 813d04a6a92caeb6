#pragma once

// The unlock of the vault the user picked on the vault list (or that a browser
// extension asked for through the shell).

#include "business_logic/external_models/vault_public_description/VaultPublicDescription.h"
#include "business_logic/stories/vault_unlock/VaultUnlockCallbacks.h"

#include <QCoroTask>
#include <QString>

// Logs "storyOnSelectVaultForUnlock" and sets unlockInProgress for the whole
// run (cleared on every way out), asks for the window's screen-capture
// protection, then unlocks the vault: a personal one through
// PersoAuthenticationProcess, a Pro one through ProAuthenticationProcess. On
// success the vault becomes the current one (a Pro vault's device list is
// then fetched) and onUnlocked is called. Never
// raises: anything raised is reported under "storyOnSelectVaultForUnlock" and
// the attempt ends without unlocking, the loader hidden. The biometric
// prompt's title and cancel label are not used on this platform.
QCoro::Task<> storyOnSelectVaultForUnlock(VaultPublicDescription description, AskPassword askPassword,
                                          AskNewMasterPassword askNewMasterPassword,
                                          OnPendingAuthorization onPendingAuthorization, OnUnlockError onError,
                                          OnUnlocked onUnlocked, QString biometricTitle = {},
                                          QString biometricCancelLabel = {});
