#pragma once

// The application's automatic lock of its vaults, created by the program once
// the vault list is loaded and kept for the whole run:
//
// - While the application is hidden (isAppShownForAutolock false: its window
//   minimised or closed into the tray, or no window of it active, unless an
//   AutolockHold is taken), every unlocked vault is armed with its own delay,
//   resolved from its own stored values (readAutolockDelayState) when armed.
//   A vault unlocked while hidden is armed at once; a vault that locks loses
//   its pending timer. Showing the application cancels every timer.
// - When a timer locks the vault that was on screen, the vault screen is left
//   for the first screen (VaultScreenReturn), once.
// - While hidden, a change of autolockDelayNotifier arms the current vault
//   again with its newly resolved delay.
// - The delay notifiers follow the current vault: storyInitAutolockDelay runs
//   each time another vault becomes current, and the resolution after a Pro
//   server's delays are stored (serverAutolockDelaysResolution) is
//   applyServerAutolockDelaysOfCurrentVault while the watcher lives.
//
// A stored value that cannot be read counts as absent when arming (reported
// once per vault under "AutolockWatcher.arm"). UI thread only.

#include <memory>

class AutolockWatcher {
public:
    AutolockWatcher();
    // Cancels every pending timer and removes the resolution hook.
    ~AutolockWatcher();
    AutolockWatcher(const AutolockWatcher&) = delete;
    AutolockWatcher& operator=(const AutolockWatcher&) = delete;

private:
    struct Private;
    std::shared_ptr<Private> d;
};

// What the browser-extension bridge runs for each request the user makes:
// every unlocked vault of the vault list, in list order, gets
// resetAutolockDelay (a pending timer starts its full delay again; none is armed).
void resetAutolockOfUnlockedVaults();
