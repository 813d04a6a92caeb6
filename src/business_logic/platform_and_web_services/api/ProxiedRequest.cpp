/*
 * Carries the application's JSON calls, logging each one and turning server failures into
 * exceptions, and manages the proxy and transport services they rely on. GET and POST share one
 * path through sendJson, while the proxy and crash-report calls go straight to the registered
 * services. setupProxy has to register both services first; without them these calls fail with
 * StateError, except isHTTPBasicUrl, which then answers false.
 */
#include "business_logic/platform_and_web_services/api/ProxiedRequest.h"

#include "business_logic/business_state/exceptions/ApiExceptions.h"
#include "business_logic/platform_and_web_services/api/HttpTransportError.h"
#include "business_logic/platform_and_web_services/api/InProcessProxiedHttpRequest.h"
#include "business_logic/platform_and_web_services/api/ProxiedHTTPRequest.h"
#include "business_logic/platform_and_web_services/api/SystemProxy.h"
#include "business_logic/platform_and_web_services/local_filesystem/LocalLogger.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/SecretMasking.h"
#include "business_logic/services/foundation/ServiceRegistry.h"

namespace {

// An HTML page counts as a failure whatever its status, so a 200 whose body starts with exactly
// this text fails, while a 404 with a JSON body is handed back to the caller as an ordinary
// answer.
bool isServerFailure(const ProxiedNativeRequestResult& result) {
    return result.body.startsWith(QStringLiteral("<!DOCTYPE html>")) || result.statusCode >= 500;
}

// One JSON call with its log lines and the server-failure rule. The answer
// may quote what it was sent, in any form: its texts reach an error, a log
// line or a report only with the request's secret values masked.
QCoro::Task<TessarynApiResponse> sendJson(QUrl uri, QString method, std::optional<Json> body, QString reportContext) {
    const QString address = addressTextForLog(uri);
    // Must be collected before the body is moved into the request below; afterwards there would be
    // nothing left to mask by.
    const QStringList secrets = body ? secretValuesOf(*body) : QStringList();
    try {
        const ProxiedNativeRequestResult result =
            co_await ProxiedHTTPRequest::requestForJSON(uri, method, std::move(body));
        const QString statusLine = method + u' ' + address + QStringLiteral(" -> ") + QString::number(result.statusCode);
        if (method == QStringLiteral("POST")) addLog(statusLine);
        else LocalLogger::shared().tryWrite(statusLine);
        if (isServerFailure(result)) {
            const ServerInternalErrorException error(result.statusCode, maskEchoedValues(result.body, secrets),
                                                     address);
            // Reported here, where the context is known, and then thrown, so the caller still has
            // to handle it.
            reportException(std::make_exception_ptr(error), reportContext);
            throw error;
        }
        // The body is returned as received, with the secrets beside it, so code that quotes it in
        // a log or error has to mask it first. The reason phrase is masked already.
        co_return TessarynApiResponse{address, result.body, result.statusCode,
                                      maskEchoedValues(result.reasonPhrase, secrets), secrets};
    } catch (const TlsError& refused) {
        // A refused certificate is told by the line that says what to check.
        LocalLogger::shared().tryWrite(refused.certificateRefused()
                                           ? InProcessProxiedHttpRequest::badCertificateLogLine(address)
                                           : method + u' ' + address + QStringLiteral(" -> error ") +
                                                 describeException(std::current_exception()));
        // The flag is shared by copies of the error, so a report made from a copy also sees that
        // the line is written.
        refused.markLogged();
        throw;
    } catch (...) {
        LocalLogger::shared().tryWrite(method + u' ' + address + QStringLiteral(" -> error ") +
                                       describeException(std::current_exception()));
        // A network failure is told by this line alone: its reports add none.
        try {
            // Rethrows only to find out the type. The inner handlers end without throwing, so the
            // throw after them passes on the original exception, whatever it was.
            throw;
        } catch (const HttpTransportError& transport) {
            transport.markLogged();
        } catch (...) {
        }
        throw;
    }
}

}  // namespace

QCoro::Task<> ProxiedRequest::setupProxy(HttpTransportSettings settings, EnvironmentReader environment) {
    // Reads settings.deployment, so it must come before the settings are moved into the transport.
    auto proxy = std::make_shared<SystemProxy>(settings.deployment, std::move(environment));
    auto transport = std::make_shared<InProcessProxiedHttpRequest>(std::move(settings));
    ServiceRegistry::instance().registerService<SystemProxy>(proxy);
    ServiceRegistry::instance().registerService<InProcessProxiedHttpRequest>(transport);
    // Both services are registered before this first suspension, so code that runs while the proxy
    // is being resolved can already find them.
    const QString resolved = co_await proxy->getProxyForUrl();
    LocalLogger::shared().tryWrite(resolved == QStringLiteral("DIRECT") ? QStringLiteral("NO PROXY")
                                                                          : QStringLiteral("WITH PROXY"));
}

void ProxiedRequest::tearDownProxy() {
    // The transport goes first because its requests look up the SystemProxy. A request already
    // under way holds its own pointer to the transport.
    ServiceRegistry::instance().unregisterService<InProcessProxiedHttpRequest>();
    ServiceRegistry::instance().unregisterService<SystemProxy>();
}

QCoro::Task<TessarynApiResponse> ProxiedRequest::postForJSON(QUrl uri, Json body) {
    co_return co_await sendJson(std::move(uri), QStringLiteral("POST"), std::move(body), QStringLiteral("postForJson"));
}

QCoro::Task<TessarynApiResponse> ProxiedRequest::getForJSON(QUrl uri) {
    co_return co_await sendJson(std::move(uri), QStringLiteral("GET"), std::nullopt, QStringLiteral("getForJSON"));
}

// A false answer does not prove that Basic is absent: a non-https address gives false without a
// request, and so does any failure of the probe. The match is case-sensitive and finds the word
// anywhere, so "Digest, Basic" gives true.
QCoro::Task<bool> ProxiedRequest::isHTTPBasicUrl(QUrl uri) {
    if (uri.scheme() != QStringLiteral("https")) co_return false;
    try {
        const std::optional<QString> header = co_await ProxiedHTTPRequest::requestForWWWAuthenticateHeader(uri);
        co_return header && header->contains(QStringLiteral("Basic"));
    } catch (...) {
        co_return false;
    }
}

std::shared_ptr<SystemProxy> ProxiedRequest::httpsProxyConfigState() {
    return registeredSystemProxy();
}

QCoro::Task<> ProxiedRequest::saveManualProxyConfig(QString text) {
    const std::shared_ptr<SystemProxy> proxy = registeredSystemProxy();
    co_await proxy->saveManualProxyConfig(std::move(text));
}

QCoro::Task<> ProxiedRequest::testProxy(QString text) {
    const std::shared_ptr<InProcessProxiedHttpRequest> transport = ProxiedHTTPRequest::inProcess();
    co_await transport->testProxy(std::move(text));
}

QCoro::Task<std::shared_ptr<HttpClient>> ProxiedRequest::errorReporterHttpClient() {
    const std::shared_ptr<InProcessProxiedHttpRequest> transport = ProxiedHTTPRequest::inProcess();
    co_return co_await transport->errorReporterHttpClient();
}
