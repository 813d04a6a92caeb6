/*
 * Records the port the bridge listens on, has it remembered for the next start and announces it to
 * the personal server. The one-argument overload fills in the shared connectivity and the
 * registered client, then hands over to the other, which catches what fails and, when offline,
 * leaves the server call to a one-shot listener.
 */
#include "business_logic/stories/browser_extension/CacheDeviceSocketPort.h"

#include "business_logic/business_state/app_indicators/DeviceUUID.h"
#include "business_logic/business_state/app_indicators/TessarynConnectivity.h"
#include "business_logic/business_state/exceptions/TessarynException.h"
#include "business_logic/platform_and_web_services/api/TessarynApi.h"
#include "business_logic/platform_and_web_services/socket_server/SocketServer.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "business_logic/services/foundation/ServiceRegistry.h"

#include <exception>
#include <utility>

namespace {

class NoPersonalServerClientError final : public ProgrammingError {
public:
    NoPersonalServerClientError() : ProgrammingError(QStringLiteral("No personal server client is registered.")) {}
};

QCoro::Task<> announcePort(int port, std::shared_ptr<TessarynApi> api) {
    // Thrown inside the coroutine, so a missing client surfaces when the task is awaited and is
    // reported like a failed call.
    if (!api) throw NoPersonalServerClientError();
    co_await api->setDeviceSocketPort(DeviceUUID::uuid(), port);
    // Reached once the post has gone through; a throw above leaves the flag as it was.
    portSyncedToServer().setValue(true);
}

}  // namespace

QCoro::Task<> cacheDeviceSocketPort(int port) {
    std::shared_ptr<TessarynApi> api = ServiceRegistry::instance().get<TessarynApi>();
    co_await cacheDeviceSocketPort(port, connectivity(), std::move(api));
}

QCoro::Task<> cacheDeviceSocketPort(int port, TessarynConnectivity& connectivity, std::shared_ptr<TessarynApi> api) {
    std::exception_ptr failure;
    try {
        activeSocketPort().setValue(port);
        if (const auto cache = ServiceRegistry::instance().get<BrowserExtensionPortCache>()) {
            co_await cache->rememberPort(port);
        }
        co_await announcePort(port, api);
    } catch (...) {
        failure = std::current_exception();
    }
    // A failed cache write also lands here with the server not yet told; the offline retry then
    // covers the announcement but not the cache.
    if (!failure) co_return;
    reportException(failure, QStringLiteral("cacheDeviceSocketPort"));
    if (connectivity.value()) co_return;
    // The id exists only after registration, while the closure needs it beforehand: both share
    // this cell, filled by the assignment below.
    auto listenerId = std::make_shared<TessarynConnectivity::ListenerId>(0);
    TessarynConnectivity* const source = &connectivity;
    *listenerId = connectivity.addConnectivityRestoredListener([source, listenerId, port, api] {
        // Copied first: removing the listener may destroy this closure.
        const std::shared_ptr<TessarynApi> client = api;
        const int announced = port;
        source->removeConnectivityRestoredListener(*listenerId);
        fireAndForget(announcePort(announced, client),
                      QStringLiteral("cacheDeviceSocketPort/onConnectivityRestoredCallback"));
    });
}
