#pragma once

// The program's browser-extension bridge: the local WebSocket server,
// registered in the service registry under its own type and as the
// BrowserExtensionRefresh the vault engines call, so that every rebuild and
// lock of a vault sends {"msgFromApp": "forceRefresh"} to the connected
// extensions (not awaited).

#include <memory>

class SocketServer;

void registerBrowserExtensionBridge(std::shared_ptr<SocketServer> server);
// Removes both registrations (tests).
void unregisterBrowserExtensionBridge();
