#pragma once

// The define-password flow of the settings: asks a new master password for
// the current vault and saves it, through storyDefineMasterPassword.
//
// - the new password comes from CreateMasterPasswordScreen (ScreenFactory,
//   arguments "title" = "Choose a master password" and
//   "requireSpecialCharacters"), pushed on the current navigator; it pops
//   with the password (a QString) or without (the user left: the story ends
//   with nothing changed, no toast);
// - saved: the success toast "Password saved", then onDone();
// - failed: the error toast "The password could not be set: <message>", or
//   "An error occurred." without an exception or a message for it;
// - the biometric offer is never made on this platform: nothing is shown.

#include <QCoroTask>

#include <functional>

QCoro::Task<> onDefinePasswordPressed(std::function<void()> onDone);
