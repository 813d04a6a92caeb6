/*
 * Looks up the registered in-process transport anew for each request and passes the call on, so a
 * transport registered later is used from the next request.
 */
#include "business_logic/platform_and_web_services/api/ProxiedHTTPRequest.h"

#include "business_logic/services/foundation/ServiceRegistry.h"
#include "business_logic/services/foundation/StateError.h"

std::shared_ptr<InProcessProxiedHttpRequest> ProxiedHTTPRequest::inProcess() {
    auto transport = ServiceRegistry::instance().get<InProcessProxiedHttpRequest>();
    if (!transport) throw StateError("The HTTP transport is not set up.");
    return transport;
}

QCoro::Task<ProxiedNativeRequestResult> ProxiedHTTPRequest::requestForJSON(QUrl uri, QString method,
                                                                            std::optional<Json> body) {
    // This local pointer keeps the transport alive while the coroutine is suspended, even if the
    // registry drops it meanwhile. With none registered, the StateError reaches the caller through
    // the awaited task.
    const std::shared_ptr<InProcessProxiedHttpRequest> transport = inProcess();
    co_return co_await transport->requestForJSON(std::move(uri), std::move(method), std::move(body));
}

QCoro::Task<std::optional<QString>> ProxiedHTTPRequest::requestForWWWAuthenticateHeader(QUrl uri) {
    const std::shared_ptr<InProcessProxiedHttpRequest> transport = inProcess();
    co_return co_await transport->requestForWWWAuthenticateHeader(std::move(uri));
}
