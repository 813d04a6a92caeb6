#pragma once

// Crash-child scenarios of a Pro vault's unsent edits (see CrashChildRunner.h):
//
//   pro-queue-edits <mode> <password>
//       opens Pro vault 3 ("alice@company.example", device "device-alice-1")
//       at the server origin with that password, queues the creation of two
//       internet accounts "Queued 1" and "Queued 2" and the renaming of the
//       first to "Queued 1 renamed", writes the unsent edits' file and prints
//       "queued". Mode "hold" then kills itself (SIGKILL); mode "upload"
//       synchronises the vault and prints "synced".

#include "support/CrashChildRunner.h"

#include <QString>

#include <map>

void addProUnlockCrashScenarios(std::map<QString, crashchild::Scenario>& scenarios);
