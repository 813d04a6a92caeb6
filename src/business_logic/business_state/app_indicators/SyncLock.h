#pragma once

// syncLock: the one lock that serialises every synchronisation and every
// locking of a vault, across both vault engines. While a section holds it,
// other callers wait in arrival order; so a vault is never locked while one of
// its synchronisations runs, and two synchronisations never interleave.
//
// How the engines use it (AsyncLock.h has the details):
//
// - An entry point (a synchronisation, a lock) takes the lock itself:
//
//       QCoro::Task<> PersoVaultOrchestrator::launchDeviceSynchro() {
//           SyncScope scope = co_await syncLock().acquire();
//           co_await launchDeviceSynchro(scope);
//       }
//
// - An operation that the entry point runs inside its section takes
//   `const SyncScope&`. When it is a section of its own (it takes the lock
//   when called from outside), it opens a nested section of the caller's
//   scope; otherwise it only checks that the scope still holds the lock:
//
//       QCoro::Task<> PersoVaultOrchestrator::launchDeviceSynchro(const SyncScope& outer) {
//           SyncScope scope = co_await outer.nested();   // never waits for the holder
//           ...
//       }
//       QCoro::Task<> PersoVaultOrchestrator::sendQueue(const SyncScope& scope) {
//           scope.requireHeld(syncLock());
//           ...
//       }
//
// - Nested sections that a holder starts together (the shared vaults of a
//   full synchronisation started through runWindowed) run one after the
//   other in the order started, and the holder awaits them all before its
//   section ends. A nested section that begins after its section ended fails
//   with StateError.
//
// - Work started without waiting (fireAndForget) from inside a section does
//   not receive the scope: when it needs the lock it acquires it and waits
//   like any other caller.
//
// A section waiting on a server ends at the latest with the HTTP layer's
// inactivity time-out, so no section can hold the lock for ever.

#include "business_logic/services/foundation/AsyncLock.h"

// The lock of the whole run, created at first use. UI thread only.
AsyncLock& syncLock();
