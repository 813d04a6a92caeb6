#pragma once

// The removal of a vault's local data, shared by the vault removal stories,
// the unlock, the Pro synchronisation and configuration refresh (a revoked
// device) and the creators of personal vaults (which clear an index before
// using it).
//
// A removal takes the vault out of the vault list before anything of it is
// deleted: the vault locked (awaited), the list written without it, its
// orchestrator dropped and the list state recomputed; only then its settings,
// biometric set-up and files. An interruption in between leaves orphan files,
// which no later vault reuses (an index that still has files is never handed
// out), never a listed vault without its files. When the list cannot be
// written the error passes on and the vault stays listed with its files.

#include <QCoroTask>

#include <cstdint>
#include <functional>

class SyncScope;

// Deletes the vault index's settings (keys starting "VAULT_<index>_"), its
// biometric set-up and every file of the data directory named
// "v6-vault<index>." + anything (vault 1 leaves vault 10's files alone).
// Failures of the file and settings operations pass on; what was already
// deleted stays deleted.
QCoro::Task<> subStoryClearAllLocalVaultData(int64_t vaultIndex);

// Removes a Pro vault from this machine: its orchestrator locked (awaited; a
// vault that is locked and holds no session is only waited for, nothing is
// sent), the vault list without its description written, the orchestrator
// removed from the Pro map and the vault list state recomputed, then its local
// data cleared. Idempotent: run again for the same index it finds nothing left
// to remove but clears the index's local data again. The second form runs
// from inside a section of syncLock (a synchronisation that found the device
// revoked): the lock is nested in that section instead of waiting for it.
QCoro::Task<> subStoryDeleteProVaultFromVaultListAndLocalData(int64_t vaultIndex);
QCoro::Task<> subStoryDeleteProVaultFromVaultListAndLocalData(int64_t vaultIndex, const SyncScope& outer);

// The same for a personal vault: its lock awaited (a running synchronisation
// and the pending writes of its file end first), the list written without it,
// the orchestrator removed from the personal map, the state recomputed, then
// its local data cleared. Never call it while holding syncLock.
QCoro::Task<> subStoryDeletePersoVaultFromVaultListAndLocalData(int64_t vaultIndex);

// For tests: called with the index at the start of each clearing of a vault's
// local data; a throw stands for a clearing that fails. None restores the default.
void setBeforeLocalVaultDataClearedForTests(std::function<void(int64_t vaultIndex)> hook);
