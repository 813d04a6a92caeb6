#pragma once

// The removal of a vault's local data, shared by the vault removal stories,
// the Pro synchronisation and configuration refresh (a revoked device) and the
// creators of personal vaults (which clear an index before using it).

#include <QCoroTask>

#include <cstdint>

class SyncScope;

// Deletes the vault index's settings (keys starting "VAULT_<index>_"), its
// biometric set-up and every file of the data directory named
// "v6-vault<index>." + anything (vault 1 leaves vault 10's files alone).
// Failures of the file and settings operations pass on; what was already
// deleted stays deleted.
QCoro::Task<> subStoryClearAllLocalVaultData(int64_t vaultIndex);

// Removes a Pro vault from this machine: its orchestrator locked (awaited), its
// local data cleared, the vault list rebuilt without its description from the
// live list and written, the orchestrator removed from the Pro map and the
// vault list state recomputed. Idempotent: run again for the same index it
// finds nothing left to remove. The second form runs from inside a section of
// syncLock (a synchronisation that found the device revoked): the lock is
// nested in that section instead of waiting for it.
QCoro::Task<> subStoryDeleteProVaultFromVaultListAndLocalData(int64_t vaultIndex);
QCoro::Task<> subStoryDeleteProVaultFromVaultListAndLocalData(int64_t vaultIndex, const SyncScope& outer);
