#pragma once

// The one road to the network for JSON calls, and the proxy operations of the
// settings screen.
//
// postForJSON / getForJSON log "POST <address> -> <status>" (through addLog:
// the local log and a crash-report breadcrumb) or "GET <address> -> <status>"
// (local log only). An answer whose body begins with "<!DOCTYPE html>" (exactly:
// case-sensitive, nothing before it) or whose status is 500 or more is raised
// as ServerInternalErrorException after being reported under "postForJson" /
// "getForJSON"; every other status, 4xx included, is returned. Any failure
// writes "<METHOD> <address> -> error <text>" to the local log and is raised
// unchanged. Addresses in logs and texts never carry user information, and
// bodies in texts have their secret values masked. An answer may quote what
// the request sent (a plain text or HTML error page, a reason phrase): the
// secret values of the request's body (secretValuesOf) are masked in the
// ServerInternalErrorException's body and in the returned reason phrase, and
// the returned response carries them (requestSecrets) for any text made from
// its body later (TessarynApiResponse::masked).

#include "business_logic/external_models/tessaryn_api_response/TessarynApiResponse.h"
#include "business_logic/platform_and_web_services/api/EnvironmentProxy.h"
#include "business_logic/platform_and_web_services/api/HttpTransportSettings.h"
#include "business_logic/services/foundation/Json.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <memory>

class HttpClient;
class SystemProxy;

class ProxiedRequest {
public:
    // Creates the proxy resolver and the transport and registers them in the
    // service registry, resolves the personal service origin once and logs
    // "NO PROXY" when it goes direct, else "WITH PROXY". Called once at
    // start-up, before the error reporter is created.
    static QCoro::Task<> setupProxy(HttpTransportSettings settings = {},
                                    EnvironmentReader environment = systemEnvironment());
    // Unregisters both (tests).
    static void tearDownProxy();

    static QCoro::Task<TessarynApiResponse> postForJSON(QUrl uri, Json body);
    static QCoro::Task<TessarynApiResponse> getForJSON(QUrl uri);

    // Whether uri asks for HTTP Basic authentication: an https address whose
    // HEAD answer's "www-authenticate" header contains "Basic" (a header sent
    // on several lines counts as one list of challenges).
    // Never fails (false on any failure); no request for other schemes.
    static QCoro::Task<bool> isHTTPBasicUrl(QUrl uri);

    // The proxy resolver, observed by the proxy settings screen.
    static std::shared_ptr<SystemProxy> httpsProxyConfigState();
    static QCoro::Task<> saveManualProxyConfig(QString text);
    static QCoro::Task<> testProxy(QString text);

    // The client of the crash-report sender.
    static QCoro::Task<std::shared_ptr<HttpClient>> errorReporterHttpClient();
};
