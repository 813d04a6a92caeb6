#pragma once

// One HTTP client: the settings every request of this system needs, sending
// one request per call (many calls may be in flight at once on one client).
// GET and HEAD go through a QNetworkAccessManager (kept-alive connections,
// redirects); every other method (POST, ...) changes something on the server
// and goes out exactly once, on a connection of its own that is never reused
// (HttpSingleRequestConnection): a connection lost once the request was
// written fails it (ServerUnreachableError), it is never sent again.
//
// - Addresses: https, or plain http to a loopback host (local test servers);
//   anything else is refused before any connection (UnsafeAddressError).
// - Proxy: the proxy text given by the client's callback for each request's
//   address (see ProxyTextFactory); an unreadable text fails the request
//   (InvalidProxySettingError). Never Qt's system proxy detection.
// - TLS: the client's QSslConfiguration (the system trust store unless a test
//   gives another); certificate errors are never ignored. The client's
//   bad-certificate callback is told, then the request fails (TlsError).
// - Time-outs: the connect time-out (when the client has one) runs from the
//   start of the request until the connection is up (TLS handshake done,
//   request sent or first answer bytes); the inactivity time-out runs from
//   the start and again from every byte sent or received. They fail the
//   request with ConnectTimeoutError / InactivityTimeoutError.
// - No redirect is followed for POST and other methods; GET and HEAD follow
//   redirects that stay as safe (never from https to http, plain http only to
//   loopback hosts). HTTP/2 is off (answers keep their reason phrase). No
//   cookies are kept or sent, nothing is cached, and answers 401 and 407 are
//   ordinary answers (no credentials are asked for).
// - The connection of a POST (and other methods but GET and HEAD) has Nagle's
//   algorithm off: a large body's last segment leaves as soon as the socket
//   holds it, without waiting for the server to acknowledge the data before it.
// - Any answer with a status is returned, whatever the status; a transport
//   failure (also after the status, such as a connection dropped in the
//   middle of the body) is raised as an HttpTransportError.
//
// UI thread only. Keep the client alive while requests run (send() keeps it
// alive itself through shared ownership).

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

using HttpHeaderList = QList<QPair<QByteArray, QByteArray>>;

struct HttpClientRequest {
    QByteArray method = "GET";  // "GET", "HEAD", "POST" or any other verb
    QUrl url;
    HttpHeaderList headers;      // sent in this order
    std::optional<QByteArray> body;
    // Keeps alive the memory a body made with QByteArray::fromRawData points
    // into, until the request's reply is gone.
    std::shared_ptr<const void> bodyOwner;
};

struct HttpClientResponse {
    int statusCode = 0;
    QString reasonPhrase;
    QByteArray body;
    HttpHeaderList headers;  // as received (a header sent twice appears twice)

    // The values of every header named name (ignoring case), in order.
    QList<QByteArray> headerValues(const QByteArray& name) const;
};

struct HttpClientOptions {
    // None: only the inactivity time-out limits the connection.
    std::optional<std::chrono::milliseconds> connectTimeout;
    std::chrono::milliseconds inactivityTimeout = std::chrono::seconds(60);
    QSslConfiguration sslConfiguration = QSslConfiguration::defaultConfiguration();
    // The proxy text for a request's address; none: "DIRECT".
    std::function<QString(const QUrl&)> proxyTextForUrl;
    // Told (once per request) of a request whose server certificate was refused.
    std::function<void(const QUrl&)> onBadCertificate;
};

class HttpClient : public std::enable_shared_from_this<HttpClient> {
public:
    static std::shared_ptr<HttpClient> create(HttpClientOptions options);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    QCoro::Task<HttpClientResponse> send(HttpClientRequest request);

    const HttpClientOptions& options() const { return m_options; }

    // The check made before every request: https, or http to a loopback host.
    static bool isAllowedAddress(const QUrl& url);

private:
    explicit HttpClient(HttpClientOptions options);

    HttpClientOptions m_options;
    std::unique_ptr<QNetworkAccessManager> m_manager;
};
