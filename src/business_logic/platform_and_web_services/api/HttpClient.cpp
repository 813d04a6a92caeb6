#include "business_logic/platform_and_web_services/api/HttpClient.h"

#include "business_logic/platform_and_web_services/api/HttpRequestTimeouts.h"
#include "business_logic/platform_and_web_services/api/HttpRequestsInFlight.h"
#include "business_logic/platform_and_web_services/api/HttpSingleRequestConnection.h"
#include "business_logic/platform_and_web_services/api/HttpTransportError.h"
#include "business_logic/platform_and_web_services/api/ProxyTextFactory.h"
#include "business_logic/services/ServerAddress.h"

#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>
#include <QCoroNetworkReply>

namespace {


// Keeps no cookie and sends none.
class HttpClientNoCookieJar final : public QNetworkCookieJar {
public:
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

struct HttpClientDeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

// What happened to one request besides its answer.
struct HttpClientRequestState {
    bool connected = false;
    bool connectTimedOut = false;
    bool inactive = false;
    bool badCertificate = false;
    bool unsafeRedirect = false;
    QUrl currentUrl;
    // The body as it arrives: the pieces the network layer hands over, kept
    // without copying them, and joined once complete (a large answer in a
    // worker thread, so that the UI thread never copies it all at once).
    QByteArrayList bodyPieces;
    qsizetype bodySize = 0;
};

// Answers above this many bytes are joined in a worker thread.
constexpr qsizetype kHttpClientWorkerJoinThreshold = 1'000'000;

void takeArrivedBody(QNetworkReply& reply, HttpClientRequestState& state) {
    // Reading exactly what is available takes the network layer's piece as it
    // is when it holds one piece (the usual case when read on every arrival).
    for (qint64 available = reply.bytesAvailable(); available > 0; available = reply.bytesAvailable()) {
        QByteArray piece = reply.read(available);
        if (piece.isEmpty()) break;
        state.bodySize += piece.size();
        state.bodyPieces.append(std::move(piece));
    }
}

bool redirectIsAsSafe(const QUrl& from, const QUrl& to) {
    if (!HttpClient::isAllowedAddress(to)) return false;
    const bool fromHttps = from.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0;
    const bool toHttps = to.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0;
    return toHttps || !fromHttps;
}

// Errors that Qt sets for an answer the server did send (a status of 400 or
// more, a 401 or 407 without credentials): the answer is returned as it is.
bool isAnsweredStatusError(QNetworkReply::NetworkError error) {
    const int code = static_cast<int>(error);
    return error == QNetworkReply::NoError || (code >= 201 && code <= 299) ||
           error == QNetworkReply::ProtocolInvalidOperationError || (code >= 401 && code <= 499) ||
           error == QNetworkReply::ProxyAuthenticationRequiredError;
}

[[noreturn]] void raiseTransportError(QNetworkReply::NetworkError error, const HttpClientRequestState& state) {
    using R = ServerUnreachableError::Reason;
    if (error == QNetworkReply::OperationCanceledError) {
        // Only this client cancels: say why.
        if (state.connectTimedOut) throw ConnectTimeoutError();
        if (state.inactive) throw InactivityTimeoutError();
        if (state.unsafeRedirect) throw UnsafeAddressError();
    }
    if (state.badCertificate) throw TlsError(true);
    switch (error) {
    case QNetworkReply::ConnectionRefusedError: throw ServerUnreachableError(R::connectionRefused);
    case QNetworkReply::RemoteHostClosedError: throw ServerUnreachableError(R::connectionClosed);
    case QNetworkReply::HostNotFoundError: throw ServerUnreachableError(R::hostNotFound);
    case QNetworkReply::TimeoutError: throw ConnectTimeoutError();
    case QNetworkReply::OperationCanceledError: throw ServerUnreachableError(R::cancelled);
    case QNetworkReply::SslHandshakeFailedError: throw TlsError(false);
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::UnknownNetworkError: throw ServerUnreachableError(R::networkFailure);
    case QNetworkReply::TooManyRedirectsError: throw HttpProtocolError();
    case QNetworkReply::InsecureRedirectError: throw UnsafeAddressError();
    case QNetworkReply::ProxyConnectionRefusedError: throw ServerUnreachableError(R::proxyConnectionRefused);
    case QNetworkReply::ProxyConnectionClosedError: throw ServerUnreachableError(R::proxyConnectionClosed);
    case QNetworkReply::ProxyNotFoundError: throw ServerUnreachableError(R::proxyNotFound);
    case QNetworkReply::ProxyTimeoutError: throw ConnectTimeoutError();
    case QNetworkReply::ProxyAuthenticationRequiredError: throw ServerUnreachableError(R::proxyAuthenticationFailed);
    case QNetworkReply::UnknownProxyError: throw ServerUnreachableError(R::proxyFailure);
    case QNetworkReply::ProtocolUnknownError: throw UnsafeAddressError();
    case QNetworkReply::ProtocolFailure: throw HttpProtocolError();
    default: break;
    }
    const int code = static_cast<int>(error);
    if (code >= 300 && code <= 399) throw HttpProtocolError();
    throw ServerUnreachableError(R::other);
}

}  // namespace

QList<QByteArray> HttpClientResponse::headerValues(const QByteArray& name) const {
    QList<QByteArray> values;
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) values << value;
    return values;
}

bool HttpClient::isAllowedAddress(const QUrl& url) {
    return url.isValid() && isAcceptableServerAddress(url.toString(QUrl::FullyEncoded));
}

std::shared_ptr<HttpClient> HttpClient::create(HttpClientOptions options) {
    return std::shared_ptr<HttpClient>(new HttpClient(std::move(options)));
}

HttpClient::HttpClient(HttpClientOptions options)
    : m_options(std::move(options)), m_manager(std::make_unique<QNetworkAccessManager>()) {
    auto proxyText = m_options.proxyTextForUrl;
    m_manager->setProxyFactory(new ProxyTextFactory([proxyText](const QUrl& url) {
        return proxyText ? proxyText(url) : directProxyText();
    }));
    m_manager->setCookieJar(new HttpClientNoCookieJar);
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    m_manager->setStrictTransportSecurityEnabled(false);
    m_manager->setAutoDeleteReplies(false);
    // No credentials are ever supplied: 401 and 407 reach the caller as answers.
}

HttpClient::~HttpClient() = default;

QCoro::Task<HttpClientResponse> HttpClient::send(HttpClientRequest request) {
    const std::shared_ptr<HttpClient> self = shared_from_this();  // outlives the reply below
    if (!isAllowedAddress(request.url)) throw UnsafeAddressError();
    const QString proxyText = m_options.proxyTextForUrl ? m_options.proxyTextForUrl(request.url) : directProxyText();
    const std::optional<QNetworkProxy> proxy = proxyFromText(proxyText);
    if (!proxy) throw InvalidProxySettingError();

    const QByteArray method = request.method.toUpper();
    if (method != "GET" && method != "HEAD") {
        // Sent once, on a connection of its own (Qt's manager would send it
        // again after a lost connection).
        HttpSingleRequestSettings settings{*proxy, m_options};
        co_return co_await HttpSingleRequestConnection::exchange(std::move(request), std::move(settings));
    }

    QNetworkRequest networkRequest(request.url);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    networkRequest.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    networkRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    networkRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    networkRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    networkRequest.setSslConfiguration(m_options.sslConfiguration);
    for (const auto& [name, value] : request.headers) networkRequest.setRawHeader(name, value);

    QNetworkReply* started = nullptr;
    if (method == "HEAD") started = m_manager->head(networkRequest);
    else if (!request.body) started = m_manager->get(networkRequest);
    else started = m_manager->sendCustomRequest(networkRequest, method, *request.body);
    std::unique_ptr<QNetworkReply, HttpClientDeleteLater> reply(started);
    QNetworkReply* const r = reply.get();
    // The network layer reads the body until the reply is destroyed.
    if (request.bodyOwner) QObject::connect(r, &QObject::destroyed, [owner = std::move(request.bodyOwner)] {});

    auto state = std::make_shared<HttpClientRequestState>();
    state->currentUrl = request.url;

    // Both timers belong to the reply, so that nothing fires once it is gone.
    // They abort from the event loop, never from inside a signal of the reply.
    auto abortLater = [r] { QMetaObject::invokeMethod(r, &QNetworkReply::abort, Qt::QueuedConnection); };
    const HttpRequestTimers timers(
        r, m_options,
        [state, r, abortLater] {
            if (state->connectTimedOut || r->isFinished()) return;
            state->inactive = true;
            abortLater();
        },
        [state, r, abortLater] {
            if (state->connected || state->inactive || r->isFinished()) return;
            state->connectTimedOut = true;
            abortLater();
        });
    QTimer* const inactivityTimer = timers.inactivity;
    QTimer* const connectTimer = timers.connect;
    auto onConnected = [state, connectTimer] {
        state->connected = true;
        if (connectTimer) connectTimer->stop();
    };
    auto onActivity = [onConnected, inactivityTimer] {
        onConnected();
        inactivityTimer->start();
    };
    QObject::connect(r, &QNetworkReply::encrypted, r, onActivity);
    QObject::connect(r, &QNetworkReply::requestSent, r, onActivity);
    QObject::connect(r, &QNetworkReply::metaDataChanged, r, onActivity);
    QObject::connect(r, &QIODevice::readyRead, r, [onActivity, state, r] {
        onActivity();
        takeArrivedBody(*r, *state);
    });
    QObject::connect(r, &QNetworkReply::downloadProgress, r, [onActivity](qint64, qint64) { onActivity(); });
    QObject::connect(r, &QNetworkReply::uploadProgress, r, [onActivity, inactivityTimer](qint64 sent, qint64) {
        if (sent > 0) onActivity();
        else inactivityTimer->start();
    });
    auto onBadCertificate = m_options.onBadCertificate;
    QObject::connect(r, &QNetworkReply::sslErrors, r, [state, onBadCertificate](const QList<QSslError>&) {
        reportBadCertificateOnce(state->badCertificate, onBadCertificate, state->currentUrl);
    });
    QObject::connect(r, &QNetworkReply::redirected, r, [state, r, abortLater](const QUrl& target) {
        const QUrl resolved = state->currentUrl.resolved(target);
        if (!redirectIsAsSafe(state->currentUrl, resolved)) {
            state->unsafeRedirect = true;
            abortLater();
            return;
        }
        state->currentUrl = resolved;
        state->bodyPieces.clear();
        state->bodySize = 0;
        Q_EMIT r->redirectAllowed();
    });

    timers.start();
    // Ended by the end of the run as by a time-out: aborted from the event loop.
    const HttpRequestInFlight inFlight(abortLater);
    if (!r->isFinished()) co_await r;

    const QVariant status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = r->error();
    // A time-out that fired just as the answer completed loses to the answer.
    if (!status.isValid() || !isAnsweredStatusError(error)) raiseTransportError(error, *state);
    HttpClientResponse response;
    response.statusCode = status.toInt();
    response.reasonPhrase = r->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    takeArrivedBody(*r, *state);
    if (state->bodyPieces.size() == 1) {
        response.body = std::move(state->bodyPieces.front());
    } else if (state->bodySize <= kHttpClientWorkerJoinThreshold) {
        response.body = state->bodyPieces.join();
    } else {
        QFuture<QByteArray> joining =
            QtConcurrent::run([pieces = std::move(state->bodyPieces)] { return pieces.join(); });
        response.body = co_await joining;
    }
    response.headers = r->rawHeaderPairs();
    co_return response;
}
