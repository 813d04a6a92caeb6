#pragma once

// Leaving the current vault (the lock button of the vault screen): the vault
// is locked.

#include <QCoroTask>

#include <functional>

// Logs "storyLogout". Nothing more without a current vault (no callback).
// Otherwise onLoggedOut() first (the screen returns to the vault list), then:
// a Pro vault is locked with the loader shown until it is; a personal
// vault's lock is started without waiting for it. The lock runs inside
// syncLock, so it waits for a synchronisation under way (which may show the
// indicator as syncing) and still happens. A failure (no orchestrator, a
// failed lock) hides the loader and is reported under "storyLogout".
QCoro::Task<> storyLogout(std::function<void()> onLoggedOut);
