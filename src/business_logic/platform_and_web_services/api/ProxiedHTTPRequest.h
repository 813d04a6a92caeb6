#pragma once

// Hands each request to the transport. A platform with its own HTTP stack
// would set usesNativeHttpRequests; this one has none, so every request goes
// to the in-process transport registered by ProxiedRequest::setupProxy.

#include "business_logic/platform_and_web_services/api/InProcessProxiedHttpRequest.h"
#include "business_logic/platform_and_web_services/api/ProxiedNativeRequestResult.h"
#include "business_logic/services/foundation/Json.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class ProxiedHTTPRequest {
public:
    static constexpr bool usesNativeHttpRequests = false;

    static QCoro::Task<ProxiedNativeRequestResult> requestForJSON(QUrl uri, QString method, std::optional<Json> body);
    static QCoro::Task<std::optional<QString>> requestForWWWAuthenticateHeader(QUrl uri);

    // The registered in-process transport; StateError when none is set up.
    static std::shared_ptr<InProcessProxiedHttpRequest> inProcess();
};
