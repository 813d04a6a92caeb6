#pragma once

// Whether an unlock of a vault is running: set by the unlock story for its
// whole run (and by the browser-extension bridge around the unlocks it starts
// itself), read by the bridge to answer at once while one runs. False at
// start. UI thread only.

bool unlockInProgress();
void setUnlockInProgress(bool inProgress);

// Sets the flag for the lifetime of the object and clears it on every way out
// (return, exception, cancelled coroutine).
class UnlockInProgressScope {
public:
    UnlockInProgressScope() { setUnlockInProgress(true); }
    ~UnlockInProgressScope() { setUnlockInProgress(false); }
    UnlockInProgressScope(const UnlockInProgressScope&) = delete;
    UnlockInProgressScope& operator=(const UnlockInProgressScope&) = delete;
};
