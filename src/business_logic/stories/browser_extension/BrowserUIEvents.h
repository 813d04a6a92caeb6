#pragma once

// What the browser extensions may ask of the application's window. The shell
// fills both slots at start-up; tests fill them with fakes. An empty slot
// fails the request that needs it.
//
// - onUnlockVaultBrowserRequest(vaultIndex): closes any open password dialog,
//   returns to the vault list, locks every vault, brings the window forward and
//   runs the normal unlock of that vault; completes when that attempt ends
//   (unlocked, failed or cancelled), fails for an index that names no vault.
// - onLockVaultBrowserRequest(vaultIndex): closes any password dialog, locks
//   that vault and returns to the vault list.
//
// UI thread only.

#include <QCoroTask>

#include <cstdint>
#include <functional>

class BrowserUIEvents {
public:
    using VaultRequest = std::function<QCoro::Task<>(int64_t vaultIndex)>;

    static VaultRequest& onUnlockVaultBrowserRequest();
    static VaultRequest& onLockVaultBrowserRequest();
};
