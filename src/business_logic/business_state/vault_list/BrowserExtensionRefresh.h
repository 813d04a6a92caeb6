#pragma once

// The vault engines tell the browser extensions to reload their vault lists
// after every rebuild and every lock of a vault. The bridge to the extensions
// registers itself in the service registry under this interface; while none
// is registered the push does nothing.

class BrowserExtensionRefresh {
public:
    virtual ~BrowserExtensionRefresh() = default;
    virtual void broadcastRefreshVaultsInBrowserExtensions() = 0;
};

// Calls the registered bridge, if any. A failure of the bridge is reported
// under "broadcastRefreshVaultsInBrowserExtensions" and not passed on.
void broadcastRefreshVaultsInBrowserExtensions();
