#pragma once

// The in-process HTTP transport: three clients kept for the whole run, each
// created at its first use, and a fresh client for each proxy test.
//
//   client        used by                           connect time-out   bad certificate
//   JSON          requestForJSON                    30 s               logged, then refused
//   header        requestForWWWAuthenticateHeader   10 s               refused
//   crash report  errorReporterHttpClient           none of its own    refused
//   proxy test    testProxy                         30 s               refused, own message
//
// Every client has the inactivity time-out and the rules of HttpClient; the
// long-lived ones take the proxy of each connection from the SystemProxy of
// the service registry (the proxy test uses the text under test). UI thread
// only; registered in the service registry by ProxiedRequest::setupProxy.

#include "business_logic/platform_and_web_services/api/HttpClient.h"
#include "business_logic/platform_and_web_services/api/HttpTransportSettings.h"
#include "business_logic/platform_and_web_services/api/ProxiedNativeRequestResult.h"
#include "business_logic/services/foundation/Json.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class SystemProxy;

class InProcessProxiedHttpRequest {
public:
    explicit InProcessProxiedHttpRequest(HttpTransportSettings settings = {});

    // Sends a GET when method is "GET", else a POST, with "content-type" and
    // "accept" set to "application/json" and body (when present) as compact
    // JSON text in UTF-8. The answer's body is decoded as strict UTF-8
    // (BodyNotUtf8Error otherwise). Every status is returned.
    QCoro::Task<ProxiedNativeRequestResult> requestForJSON(QUrl uri, QString method, std::optional<Json> body);

    // HEAD request for uri: the value of its "www-authenticate" header, or none.
    // Qt hands over a header sent on several lines as one value, its lines
    // joined by ", " (the list form HTTP gives them); should two values still
    // come apart, the probe fails (HttpProtocolError).
    QCoro::Task<std::optional<QString>> requestForWWWAuthenticateHeader(QUrl uri);

    // GET of the personal service origin through the proxy text (empty:
    // "DIRECT"). Completes on status 200; fails with ProxyTestError on another
    // status or a refused certificate, else with the transport's own error.
    // Nothing is stored or applied.
    QCoro::Task<> testProxy(QString text);

    // The crash-report client. The first call resolves the proxy of the
    // crash-report address (so reports follow the environment's proxy too).
    QCoro::Task<std::shared_ptr<HttpClient>> errorReporterHttpClient();

    const HttpTransportSettings& settings() const { return m_settings; }

    // The bytes as UTF-8, refusing any malformed sequence (BodyNotUtf8Error).
    // A leading byte order mark is kept.
    static QString decodeStrictUtf8(const QByteArray& bytes);

    // "InProcessProxiedHttpRequest.requestForJson BadCertificate for <address>. Check …"
    static QString badCertificateLogLine(const QString& address);

private:
    std::shared_ptr<HttpClient> jsonClient();
    std::shared_ptr<HttpClient> headerClient();
    std::shared_ptr<HttpClient> crashReportClient();
    HttpClientOptions sharedClientOptions(std::optional<std::chrono::milliseconds> connectTimeout) const;

    HttpTransportSettings m_settings;
    std::shared_ptr<HttpClient> m_jsonClient;
    std::shared_ptr<HttpClient> m_headerClient;
    std::shared_ptr<HttpClient> m_crashReportClient;
    bool m_crashReportOriginResolved = false;
};

// The proxy resolver of the service registry; StateError when none is set up.
std::shared_ptr<SystemProxy> registeredSystemProxy();

// The address as written in log lines and exception texts: without its user
// information (a login and password never reach a log).
QString addressTextForLog(const QUrl& uri);
