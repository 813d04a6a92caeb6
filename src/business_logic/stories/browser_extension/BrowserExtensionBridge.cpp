/*
 * Adapts the socket server to the refresh interface and enters both in the service registry; a
 * refresh call then becomes a broadcast to the connected extensions.
 */
#include "business_logic/stories/browser_extension/BrowserExtensionBridge.h"

#include "business_logic/business_state/vault_list/BrowserExtensionRefresh.h"
#include "business_logic/platform_and_web_services/socket_server/SocketServer.h"
#include "business_logic/services/foundation/ServiceRegistry.h"

#include <utility>

namespace {

class SocketServerRefresh final : public BrowserExtensionRefresh {
public:
    // Held weakly: the adapter does not prolong the server's life, and a refresh after the server
    // is gone does nothing.
    explicit SocketServerRefresh(std::weak_ptr<SocketServer> server) : m_server(std::move(server)) {}
    void broadcastRefreshVaultsInBrowserExtensions() override {
        if (const auto server = m_server.lock()) server->broadcast(Json{{"msgFromApp", "forceRefresh"}});
    }

private:
    std::weak_ptr<SocketServer> m_server;
};

}  // namespace

void registerBrowserExtensionBridge(std::shared_ptr<SocketServer> server) {
    // Must come before the next line, which moves the server pointer away and would leave the
    // adapter with an empty one.
    ServiceRegistry::instance().registerService<BrowserExtensionRefresh>(std::make_shared<SocketServerRefresh>(server));
    ServiceRegistry::instance().registerService<SocketServer>(std::move(server));
}

void unregisterBrowserExtensionBridge() {
    ServiceRegistry::instance().unregisterService<BrowserExtensionRefresh>();
    ServiceRegistry::instance().unregisterService<SocketServer>();
}
