#pragma once

// Start-up: one locked personal vault orchestrator per personal vault of the
// stored vault list.

class VaultListOrchestrator;

// For each personal vault description of the list, in list order: a new
// locked orchestrator stored under the description's index.
void createStoredPersoVaultOrchestrators(VaultListOrchestrator& vaultList);
