#pragma once

// The unlock road: every unlock of a vault (a vault row, the vault chooser, a
// browser extension) goes through selectVaultToUnlock, which hands the unlock
// story (VaultUnlockStories::storyOnSelectVaultForUnlock) the screens it asks
// for, on the navigator and in the language of the moment the road starts:
//
// | The story asks for          | The road                                             |
// |-----------------------------|------------------------------------------------------|
// | the password                | showPasswordDialog "Connect" with the vault's lines  |
// |                             | and the story's check; "Forgotten password?" only    |
// |                             | when the story allows it (routing below)             |
// | a new master password       | CreateMasterPasswordScreen "Choose a master          |
// |                             | password", special characters required               |
// | the e-mail confirmation     | pushes EmailConfirmationScreen(vaultIndex)           |
// | an unlock error             | its error toast                                      |
// | success                     | the caller's onUnlocked                              |
//
// The task completes once the road has ended, whatever the outcome; onUnlocked
// runs before, only when the vault was unlocked. The screens are pushed on the
// navigator of the start, nothing when it has gone.
//
// Forgotten password (the dialog has closed itself first): a personal vault →
// ForgottenPasswordScreen(vaultIndex); a Pro vault whose server keeps a backup
// of the master password → the single sign-on reset when its configuration
// has a single sign-on entry, else ProVaultResetPasswordScreen(vaultIndex); a
// Pro vault without backup → ProVaultFallbackRecoveryPage(vaultIndex).

#include "business_logic/external_models/vault_public_description/VaultPublicDescription.h"
#include "business_logic/stories/vault_unlock/VaultUnlockCallbacks.h"

#include <QCoroTask>

#include <functional>

QCoro::Task<> selectVaultToUnlock(VaultPublicDescription description, std::function<void()> onUnlocked);

// Makes selectVaultToUnlock the vault rows' unlock road (selectVaultToUnlockSlot()).
void installUnlockRoad();
