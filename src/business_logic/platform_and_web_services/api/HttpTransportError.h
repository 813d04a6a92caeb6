#pragma once

// Failures of the HTTP transport itself, before any server answer could be
// used. They stand outside the TessarynException family: their texts are
// fixed (never a server body, an address or a proxy setting), and
// isOrdinaryNetworkFailure() tells the error reporter which of them are the
// network's ordinary trouble (logged in one line, never sent to crash
// reports).
//
//     HttpTransportError
//       ServerUnreachableError   connection refused or closed, host or proxy not found
//       ConnectTimeoutError      no connection within the client's connect time-out
//       InactivityTimeoutError   connected, then nothing received for too long
//       TlsError                 certificate refused or secure connection failed
//       HttpProtocolError        the answer is not valid HTTP
//       BodyNotUtf8Error         the answer's body is not valid UTF-8
//       InvalidProxySettingError the proxy setting in force cannot be read
//       UnsafeAddressError       refused before sending: not https (plain http
//                                is for loopback hosts only), or a redirect to such
//                                an address

#include <QString>

#include <atomic>
#include <exception>
#include <memory>
#include <stdexcept>

class HttpTransportError : public std::runtime_error {
public:
    enum class Kind {
        serverUnreachable,
        connectTimeout,
        inactivityTimeout,
        tls,
        httpProtocol,
        bodyNotUtf8,
        invalidProxySetting,
        unsafeAddress,
    };

    Kind kind() const { return m_kind; }
    QString text() const { return QString::fromUtf8(what()); }
    // True for failures of the network or of the server's transport (every
    // kind but unsafeAddress, which a caller's address causes).
    bool isNetworkFailure() const { return m_kind != Kind::unsafeAddress; }
    // True when no HTTP answer was received: the server could not be reached
    // (refused, closed, host or proxy not found), or a connect or inactivity
    // time-out. A TLS or certificate failure is not one: something answered,
    // and not as it should.
    bool isNoAnswer() const {
        return m_kind == Kind::serverUnreachable || m_kind == Kind::connectTimeout ||
               m_kind == Kind::inactivityTimeout;
    }
    // True for the failures the stories handle as the network's ordinary
    // trouble: no answer, or a TLS or HTTP protocol failure. Not an answer
    // that is not UTF-8, an unreadable proxy setting or an unsafe address.
    bool isOrdinaryNetworkFailure() const {
        return isNoAnswer() || m_kind == Kind::tls || m_kind == Kind::httpProtocol;
    }

    // Whether a line of the daily log already tells this failure (the line
    // of the request that met it): a report of it then writes none, so that
    // one failure is one line. Shared by the copies of the error and by the
    // errors made from it (shareLogLineOf).
    bool isLogged() const { return m_logged->load(std::memory_order_acquire); }
    void markLogged() const { m_logged->store(true, std::memory_order_release); }

protected:
    HttpTransportError(Kind kind, const char* text) : std::runtime_error(text), m_kind(kind) {}
    // The same failure told again as another error: one line for both.
    void shareLogLineOf(const HttpTransportError& cause) { m_logged = cause.m_logged; }

private:
    Kind m_kind;
    std::shared_ptr<std::atomic<bool>> m_logged = std::make_shared<std::atomic<bool>>(false);
};

class ServerUnreachableError final : public HttpTransportError {
public:
    // What went wrong, from a fixed list of texts.
    enum class Reason {
        connectionRefused,
        connectionClosed,
        hostNotFound,
        networkFailure,
        proxyConnectionRefused,
        proxyConnectionClosed,
        proxyNotFound,
        proxyAuthenticationFailed,
        proxyFailure,
        cancelled,
        other,
    };
    explicit ServerUnreachableError(Reason reason);
    Reason reason() const { return m_reason; }

private:
    Reason m_reason;
};

class ConnectTimeoutError final : public HttpTransportError {
public:
    ConnectTimeoutError() : HttpTransportError(Kind::connectTimeout, "The connection to the server timed out.") {}
};

class InactivityTimeoutError final : public HttpTransportError {
public:
    InactivityTimeoutError()
        : HttpTransportError(Kind::inactivityTimeout, "The server stopped answering (inactivity time-out).") {}
};

class TlsError final : public HttpTransportError {
public:
    // certificateRefused: the server's certificate failed the checks (else the
    // secure connection failed for another reason).
    explicit TlsError(bool certificateRefused)
        : HttpTransportError(Kind::tls, certificateRefused ? "The server's certificate was refused."
                                                           : "The secure connection to the server failed."),
          m_certificateRefused(certificateRefused) {}
    bool certificateRefused() const { return m_certificateRefused; }

private:
    bool m_certificateRefused;
};

class HttpProtocolError final : public HttpTransportError {
public:
    HttpProtocolError() : HttpTransportError(Kind::httpProtocol, "The server's answer is not valid HTTP.") {}
};

class BodyNotUtf8Error final : public HttpTransportError {
public:
    BodyNotUtf8Error() : HttpTransportError(Kind::bodyNotUtf8, "The server's answer is not valid UTF-8.") {}
};

class InvalidProxySettingError final : public HttpTransportError {
public:
    InvalidProxySettingError()
        : HttpTransportError(Kind::invalidProxySetting, "The proxy setting cannot be used: expected \"DIRECT\" or "
                                                        "\"PROXY host:port\".") {}
};

class UnsafeAddressError final : public HttpTransportError {
public:
    UnsafeAddressError()
        : HttpTransportError(Kind::unsafeAddress,
                             "Only https addresses are accepted (plain http only for this machine).") {}
};

// True when error is an HttpTransportError whose isNetworkFailure() holds.
bool isNetworkFailure(const std::exception_ptr& error);
// True when error is an HttpTransportError whose isNoAnswer() holds (a server
// error answer, a 500, is an answer: false).
bool isNoHttpAnswerFailure(const std::exception_ptr& error);
