#pragma once

// The search keys of a personal vault's state, made ahead of the first
// keystroke. Each element's keys are made once per model and kept by it (see
// CredentialElementState): reading them all in a worker right after a state
// is published leaves the search only keys to gather, however large the
// vault.

#include "business_logic/business_state/PersoVaultState.h"

#include <QFuture>

// Reads every search key of the state's folders and credentials (making those
// not made yet). With whileShared, stops early once the caller holds the only
// reference left to the state (it was replaced and let go, or the vault
// locked). A key that cannot be made is left for the search to meet. Any
// thread.
void preparePersoSearchKeys(const PersoVaultStateUnlockedPtr& state, bool whileShared);

// The same in a worker of the global pool, whileShared: the worker holds the
// state until it ends and lets it go there.
QFuture<void> preparePersoSearchKeysInWorker(PersoVaultStateUnlockedPtr state);
