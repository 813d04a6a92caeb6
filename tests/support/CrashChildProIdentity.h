#pragma once

// Crash-child scenarios of a Pro user's device identity and password backups
// (see CrashChildRunner.h):
//
//   pro-change-password <old password> <new password>
//       opens Pro vault 3 ("alice@company.example", device "device-alice-1")
//       at the server origin with the old password, prints "unlocked", changes
//       its master password to the new one, then prints "changed".
//
//   pro-enrol <e-mail address>
//       reads the vault list from its file (as the program's start does),
//       enrols this machine for the address on the server origin as the Pro
//       set-up screen does, then prints "enrolled <vault index>".

#include "support/CrashChildRunner.h"

#include <QString>

#include <map>

void addProIdentityCrashScenarios(std::map<QString, crashchild::Scenario>& scenarios);
