#pragma once

// The synchronisation of the current vault asked for by the user (the sync
// button of the vault screen, and the vault screen's opening).

#include <QCoroTask>

#include <exception>
#include <functional>

using OnForceSyncError = std::function<void(std::exception_ptr tessarynExceptionOrNull)>;

// Logs "storyForceSync". Nothing more while the synchronisation indicator
// shows syncing or without a current vault. Otherwise, indicator syncing, then:
// - Pro vault: its full synchronisation with the Shamir refresh, then the
//   refresh of the Pro device list (fetchProDevices); a synchronisation given
//   up (server unreachable) leaves the indicator at failure, no callback;
// - personal vault: its full synchronisation (the failures of single contacts
//   and shared vaults it returns are not used);
// then indicator success. A missing or locked orchestrator is a failure
// (VaultLockedException). On failure: indicator failure, onError with the
// TessarynException (or null for another failure), then the failure reported
// under "storyForceSync".
QCoro::Task<> storyForceSync(OnForceSyncError onError);
