#pragma once

// One HTTP/1.1 request on a connection opened for it alone, written once.
//
// HttpClient sends every request but GET and HEAD through here: POST and the
// other methods that change something on the server. Qt's network access
// manager writes a request again, on a new connection, when the connection
// closes before the answer, whether or not the server had already read and
// applied it; no request attribute turns this off. Here the request is
// handed to the socket once: a connection closed, reset or timed out
// afterwards fails the request (an HttpTransportError, ServerUnreachableError
// for a lost connection) and nothing is ever sent again. The connection is
// never reused ("Connection: close"): a kept-alive connection that the server
// closed meanwhile never carries such a request.
//
// The connection keeps HttpClient's rules: the proxy given (https tunnelled
// with CONNECT, plain http sent to the proxy in absolute form; the proxy's
// login and password are used in both), TLS with the given configuration
// (HTTP/1.1 only; certificate errors are never ignored: onBadCertificate is
// told once, then the request fails with TlsError), the connect time-out
// (until the TLS handshake is done, or the TCP connection made for plain
// http) and the inactivity time-out (from the start and again from every
// byte sent or received), no redirect followed, no cookie, and no compressed
// answer asked for. Nagle's algorithm is off on the connection: the last
// segment of a large body leaves without waiting for the server to
// acknowledge the data before it.
//
// The answer: status, reason phrase, headers as received (a header sent twice
// appears twice) and body, framed by Content-Length, the chunked transfer
// coding or the end of the connection; interim answers (1xx) are skipped. An
// answer framed by the end of the connection is whole only when the server
// closed it: a reset, or over TLS an end without the server's close_notify,
// loses it like any cut. An answer that is not HTTP/1.x, or whose framing or
// coding cannot be read, is an HttpProtocolError; a connection lost before the
// whole answer arrived, a ServerUnreachableError.
//
// UI thread only.

#include "business_logic/platform_and_web_services/api/HttpClient.h"

#include <QNetworkProxy>

struct HttpSingleRequestSettings {
    // NoProxy, or an HTTP proxy (with its login and password, if any).
    QNetworkProxy proxy = QNetworkProxy(QNetworkProxy::NoProxy);
    HttpClientOptions options;
};

class HttpSingleRequestConnection {
public:
    // Sends request (an http or https address, already checked by the caller)
    // and reads its answer. The request's body, and its owner, are kept until
    // the connection is closed.
    static QCoro::Task<HttpClientResponse> exchange(HttpClientRequest request, HttpSingleRequestSettings settings);
};
