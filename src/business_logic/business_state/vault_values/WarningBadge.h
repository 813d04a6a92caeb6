#pragma once

// The badge on the vault settings that asks the user to set up trusted
// contacts for the current personal vault.

#include "business_logic/business_state/cascade/CascadeValueNotifier.h"

// True when the current vault is a personal vault with no trusted contact, or
// none holding a backup of its data, or, when it has a master password of its
// own, none holding a backup of that password. False without a current vault,
// for a Pro vault, when the vault has no orchestrator, and when reading the
// contacts or the password fails.
CascadeValueNotifier<bool>& warningBadgeState();
