/*
 * Holds two process-wide callback slots, empty until filled through the returned references.
 */
#include "business_logic/stories/browser_extension/BrowserUIEvents.h"

BrowserUIEvents::VaultRequest& BrowserUIEvents::onUnlockVaultBrowserRequest() {
    static VaultRequest slot;
    return slot;
}

BrowserUIEvents::VaultRequest& BrowserUIEvents::onLockVaultBrowserRequest() {
    static VaultRequest slot;
    return slot;
}
