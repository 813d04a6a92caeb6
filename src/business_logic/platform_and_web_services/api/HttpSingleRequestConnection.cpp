#include "business_logic/platform_and_web_services/api/HttpSingleRequestConnection.h"

#include "business_logic/platform_and_web_services/api/HttpRequestTimeouts.h"
#include "business_logic/platform_and_web_services/api/HttpRequestsInFlight.h"
#include "business_logic/platform_and_web_services/api/HttpTransportError.h"

#include <QByteArrayView>
#include <QCoreApplication>
#include <QLocale>
#include <QPointer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <coroutine>
#include <optional>
#include <utility>

namespace {

// What is read before a body (status line and headers together), and one line
// of the chunked coding (a chunk's size, a trailer), at most.
constexpr qsizetype kSingleRequestMaxHead = 256 * 1024;
constexpr qsizetype kSingleRequestMaxChunkLine = 16 * 1024;
// The body is handed to the socket in pieces while less than the window waits
// to leave: sending a large body holds little memory beyond the body itself,
// and the UI thread never encrypts a whole body in one go.
constexpr qint64 kSingleRequestPiece = 256 * 1024;
constexpr qint64 kSingleRequestWindow = 1024 * 1024;
// The answer is taken from the connection at most this much per turn of the
// event loop: a large answer (100,000 events, tens of megabytes) that the
// system has already received whole is otherwise copied in one go, and the
// UI thread stops for that long; on a loaded machine, for many times that.
constexpr qint64 kSingleRequestReadPiece = 256 * 1024;
// An answer's announced length is reserved up to this size; a larger body
// still arrives whole, its buffer growing as it comes.
constexpr qint64 kSingleRequestMaxReserve = 64 * 1024 * 1024;
// Bytes already handled at the front of the input buffer are dropped once
// there are this many.
constexpr qsizetype kSingleRequestCompactAt = 1024 * 1024;

enum class SingleRequestPhase { connecting, head, body };
enum class SingleRequestFraming { length, chunked, untilClose };
enum class SingleRequestChunkPart { size, data, dataEnd, trailers };

bool singleRequestIsBlank(char c) { return c == ' ' || c == '\t'; }

QByteArrayView singleRequestTrimmed(QByteArrayView text) {
    while (!text.isEmpty() && singleRequestIsBlank(text.front())) text = text.sliced(1);
    while (!text.isEmpty() && singleRequestIsBlank(text.back())) text.chop(1);
    return text;
}

// The comma-separated tokens of every value of a header, trimmed and in lower case.
QList<QByteArray> singleRequestTokens(const HttpHeaderList& headers, const QByteArray& name) {
    QList<QByteArray> tokens;
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) != 0) continue;
        for (const QByteArray& token : value.split(','))
            tokens << singleRequestTrimmed(token).toByteArray().toLower();
    }
    return tokens;
}

// Decimal digits only, below 2^62; -1 otherwise.
qint64 singleRequestDecimal(QByteArrayView text) {
    if (text.isEmpty() || text.size() > 18) return -1;
    qint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Hexadecimal digits only (a chunk's size), at most 15; -1 otherwise.
qint64 singleRequestHexadecimal(QByteArrayView text) {
    if (text.isEmpty() || text.size() > 15) return -1;
    qint64 value = 0;
    for (const char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) return -1;
        value = value * 16 + digit;
    }
    return value;
}

// The language header Qt's own HTTP client sends: the system's locale, then English.
QByteArray singleRequestAcceptLanguage() {
    const QString locale = QLocale::system().name().replace(u'_', u'-');
    if (locale == QStringLiteral("C")) return QByteArrayLiteral("en,*");
    if (locale.startsWith(QStringLiteral("en-"))) return locale.toLatin1() + ",*";
    return locale.toLatin1() + ",en,*";
}

bool singleRequestHasHeader(const HttpHeaderList& headers, const char* name) {
    return std::any_of(headers.begin(), headers.end(),
                       [name](const auto& header) { return header.first.compare(name, Qt::CaseInsensitive) == 0; });
}

// Framing headers belong to the connection, never to the caller.
bool singleRequestIsFramingHeader(const QByteArray& name) {
    for (const char* own : {"host", "content-length", "connection", "transfer-encoding", "keep-alive", "te",
                            "upgrade", "proxy-connection", "proxy-authorization"}) {
        if (name.compare(own, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

class SingleRequestExchange {
public:
    SingleRequestExchange(HttpClientRequest request, HttpSingleRequestSettings settings);
    ~SingleRequestExchange();
    SingleRequestExchange(const SingleRequestExchange&) = delete;
    SingleRequestExchange& operator=(const SingleRequestExchange&) = delete;

    void start();
    // Fails the exchange as cancelled (the end of the run); its caller resumes from the event loop.
    void cancel() {
        fail(std::make_exception_ptr(ServerUnreachableError(ServerUnreachableError::Reason::cancelled)));
    }
    bool isFinished() const { return m_finished; }
    void resumeWhenFinished(std::coroutine_handle<> waiting) { m_waiting = waiting; }
    // The answer, or the failure raised.
    HttpClientResponse takeResponse();

private:
    void onConnected();
    void onReady();
    void onActivity();
    void onReadyRead();
    void onSocketError(QAbstractSocket::SocketError error);
    void onDisconnected();
    bool endedCleanly() const;
    void closeEndWatch();
    void writeRequest();
    void writeBody();
    qint64 waitingToLeave() const;
    QByteArray requestHead() const;

    bool processInput();
    bool processHead();
    bool startBody();
    bool processChunks();
    void takeBodyFromSocket(qint64 available);
    void compactInput();

    void succeed();
    void fail(std::exception_ptr error);
    void failWithProtocolError() { fail(std::make_exception_ptr(HttpProtocolError())); }
    std::exception_ptr socketFailure(QAbstractSocket::SocketError error) const;
    void finish();

    HttpClientRequest m_request;
    HttpSingleRequestSettings m_settings;
    QUrl m_url;
    bool m_https = false;
    bool m_absoluteForm = false;  // plain http through a proxy

    // Owns the timers and is the context of every connection: destroyed
    // first, so that nothing of this exchange runs once it is gone.
    std::unique_ptr<QObject> m_context;
    QTcpSocket* m_socket = nullptr;  // a QSslSocket for https
    std::optional<HttpRequestTimers> m_timers;

    SingleRequestPhase m_phase = SingleRequestPhase::connecting;
    bool m_connected = false;
    bool m_badCertificate = false;
    bool m_closeNotifyReceived = false;  // https: the server ended the TLS session itself
    bool m_finished = false;
    std::exception_ptr m_error;
    std::coroutine_handle<> m_waiting;

    // Plain http: a second descriptor of the connection, which tells how it
    // ended once the socket has closed its own (-1: none).
    int m_endWatch = -1;

    // Sending: how much of the body was handed to the socket.
    qint64 m_bodySent = 0;

    // Reading: bytes not yet used (status line, headers, chunked coding) from m_inPos on.
    QByteArray m_in;
    qsizetype m_inPos = 0;
    qsizetype m_headBytes = 0;  // bytes of the current head already used (its lines)
    bool m_statusSeen = false;
    SingleRequestFraming m_framing = SingleRequestFraming::untilClose;
    qint64 m_remaining = 0;  // bytes of the body (length) or of the chunk (chunked) still to come
    SingleRequestChunkPart m_chunkPart = SingleRequestChunkPart::size;
    HttpClientResponse m_response;
};

struct SingleRequestCompletion {
    SingleRequestExchange& exchange;
    bool await_ready() const noexcept { return exchange.isFinished(); }
    void await_suspend(std::coroutine_handle<> waiting) noexcept { exchange.resumeWhenFinished(waiting); }
    void await_resume() const noexcept {}
};

SingleRequestExchange::SingleRequestExchange(HttpClientRequest request, HttpSingleRequestSettings settings)
    : m_request(std::move(request)), m_settings(std::move(settings)), m_url(m_request.url),
      m_context(std::make_unique<QObject>()) {
    m_https = m_url.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0;
    m_absoluteForm = !m_https && m_settings.proxy.type() == QNetworkProxy::HttpProxy;
}

SingleRequestExchange::~SingleRequestExchange() {
    m_context.reset();
    if (m_socket) {
        // The socket may still hold pieces of the body, which it shares: dropped here.
        m_socket->abort();
        m_socket->deleteLater();
    }
    closeEndWatch();
}

void SingleRequestExchange::start() {
    QObject* const context = m_context.get();
    const HttpClientOptions& options = m_settings.options;
    m_timers.emplace(
        context, options, [this] { fail(std::make_exception_ptr(InactivityTimeoutError())); },
        [this] {
            if (!m_connected) fail(std::make_exception_ptr(ConnectTimeoutError()));
        });

    QSslSocket* ssl = nullptr;
    if (m_https) {
        ssl = new QSslSocket;
        QSslConfiguration configuration = options.sslConfiguration;
        configuration.setAllowedNextProtocols({QByteArray(QSslConfiguration::NextProtocolHttp1_1)});
        ssl->setSslConfiguration(configuration);
        m_socket = ssl;
        // https goes through an HTTP proxy in a tunnel (CONNECT), made by the socket itself.
        m_socket->setProxy(m_settings.proxy.type() == QNetworkProxy::HttpProxy ? m_settings.proxy
                                                                                : QNetworkProxy(QNetworkProxy::NoProxy));
    } else {
        m_socket = new QTcpSocket;
        m_socket->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    }

    m_socket->setReadBufferSize(kSingleRequestReadPiece);

    QObject::connect(m_socket, &QAbstractSocket::connected, context, [this] { onConnected(); });
    QObject::connect(m_socket, &QIODevice::readyRead, context, [this] { onReadyRead(); });
    QObject::connect(m_socket, &QIODevice::bytesWritten, context, [this](qint64) {
        onActivity();
        writeBody();
    });
    QObject::connect(m_socket, &QAbstractSocket::errorOccurred, context,
                     [this](QAbstractSocket::SocketError error) { onSocketError(error); });
    QObject::connect(m_socket, &QAbstractSocket::disconnected, context, [this] { onDisconnected(); });
    if (ssl) {
        QObject::connect(ssl, &QSslSocket::encrypted, context, [this] { onReady(); });
        QObject::connect(ssl, &QSslSocket::encryptedBytesWritten, context, [this](qint64) {
            onActivity();
            writeBody();
        });
        QObject::connect(ssl, &QSslSocket::alertReceived, context,
                         [this](QSsl::AlertLevel, QSsl::AlertType type, const QString&) {
                             if (type == QSsl::AlertType::CloseNotify) m_closeNotifyReceived = true;
                         });
        QObject::connect(ssl, &QSslSocket::sslErrors, context, [this](const QList<QSslError>&) {
            reportBadCertificateOnce(m_badCertificate, m_settings.options.onBadCertificate, m_url);
        });
    }

    m_timers->start();
    const QString host = m_url.host(QUrl::FullyEncoded);
    const auto port = static_cast<quint16>(m_url.port(m_https ? 443 : 80));
    if (ssl) ssl->connectToHostEncrypted(host, port);
    else if (m_absoluteForm) m_socket->connectToHost(m_settings.proxy.hostName(), m_settings.proxy.port());
    else m_socket->connectToHost(host, port);
}

void SingleRequestExchange::onConnected() {
    // The request is written in a few large writes: nothing is gained by
    // holding a small last segment back until the server acknowledges the
    // data before it (Nagle's algorithm), and a large body would wait there.
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    if (!m_https && m_endWatch < 0) m_endWatch = ::fcntl(static_cast<int>(m_socket->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    onActivity();
    if (!m_https) onReady();
}

void SingleRequestExchange::onReady() {
    if (m_finished || m_phase != SingleRequestPhase::connecting) return;
    m_connected = true;
    if (m_timers->connect) m_timers->connect->stop();
    onActivity();
    m_phase = SingleRequestPhase::head;
    writeRequest();
}

void SingleRequestExchange::onActivity() {
    if (!m_finished) m_timers->inactivity->start();
}

QByteArray SingleRequestExchange::requestHead() const {
    const QByteArray method = m_request.method.toUpper();
    QByteArray target;
    if (m_absoluteForm) {
        QUrl absolute = m_url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveFragment);
        if (absolute.path().isEmpty()) absolute.setPath(QStringLiteral("/"));
        target = absolute.toEncoded();
    } else {
        target = m_url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
        if (!target.startsWith('/')) target.prepend('/');
    }
    QByteArray host = m_url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':')) host = '[' + host + ']';
    const int port = m_url.port();
    if (port != -1 && port != (m_https ? 443 : 80)) host += ':' + QByteArray::number(port);

    QByteArray head;
    head.reserve(512);
    head += method + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    for (const auto& [name, value] : m_request.headers) {
        if (!singleRequestIsFramingHeader(name)) head += name + ": " + value + "\r\n";
    }
    if (!singleRequestHasHeader(m_request.headers, "user-agent")) head += "User-Agent: Mozilla/5.0\r\n";
    if (!singleRequestHasHeader(m_request.headers, "accept-language"))
        head += "Accept-Language: " + singleRequestAcceptLanguage() + "\r\n";
    if (m_request.body || method == "POST" || method == "PUT" || method == "PATCH")
        head += "Content-Length: " + QByteArray::number(m_request.body ? m_request.body->size() : 0) + "\r\n";
    head += "Connection: close\r\n";
    if (m_absoluteForm && !m_settings.proxy.user().isEmpty()) {
        const QString credentials = m_settings.proxy.user() + u':' + m_settings.proxy.password();
        head += "Proxy-Authorization: Basic " + credentials.toUtf8().toBase64() + "\r\n";
    }
    head += "\r\n";
    return head;
}

void SingleRequestExchange::writeRequest() {
    m_socket->write(requestHead());
    writeBody();
}

qint64 SingleRequestExchange::waitingToLeave() const {
    qint64 waiting = m_socket->bytesToWrite();
    if (m_https) waiting += static_cast<QSslSocket*>(m_socket)->encryptedBytesToWrite();
    return waiting;
}

void SingleRequestExchange::writeBody() {
    if (m_finished || m_phase == SingleRequestPhase::connecting || !m_request.body) return;
    const QByteArray& body = *m_request.body;
    while (m_bodySent < body.size() && waitingToLeave() < kSingleRequestWindow) {
        const qint64 piece = std::min<qint64>(kSingleRequestPiece, body.size() - m_bodySent);
        // A piece pointing into the body: the socket's buffer shares it instead of copying it.
        const qint64 written = m_socket->write(QByteArray::fromRawData(body.constData() + m_bodySent, piece));
        if (written <= 0) return;  // the socket failed: its error follows
        m_bodySent += written;
    }
}

void SingleRequestExchange::onReadyRead() {
    while (!m_finished) {
        const qint64 available = m_socket->bytesAvailable();
        if (available <= 0) return;
        onActivity();
        if (m_phase == SingleRequestPhase::body && m_framing != SingleRequestFraming::chunked) {
            takeBodyFromSocket(available);
            continue;
        }
        m_in += m_socket->read(available);
        if (!processInput()) return;
        compactInput();
    }
}

// Reads a body framed by its length or by the end of the connection straight
// into the answer's buffer.
void SingleRequestExchange::takeBodyFromSocket(qint64 available) {
    const qint64 wanted = m_framing == SingleRequestFraming::length ? std::min(available, m_remaining) : available;
    QByteArray& body = m_response.body;
    const qsizetype before = body.size();
    body.resize(before + wanted);
    const qint64 got = m_socket->read(body.data() + before, wanted);
    body.resize(before + std::max<qint64>(got, 0));
    if (got <= 0) return;
    if (m_framing == SingleRequestFraming::length) {
        m_remaining -= got;
        if (m_remaining == 0) succeed();
    }
}

void SingleRequestExchange::compactInput() {
    if (m_inPos == m_in.size()) {
        m_in.clear();
        m_inPos = 0;
    } else if (m_inPos >= kSingleRequestCompactAt) {
        m_in.remove(0, m_inPos);
        m_inPos = 0;
    }
}

// Uses the bytes of m_in; false once the exchange is over.
bool SingleRequestExchange::processInput() {
    if (m_phase == SingleRequestPhase::head && !processHead()) return false;
    if (m_finished) return false;
    if (m_phase != SingleRequestPhase::body) return true;
    if (m_framing == SingleRequestFraming::chunked) return processChunks() && !m_finished;
    // The first bytes of a body read with the head.
    const qsizetype left = m_in.size() - m_inPos;
    qsizetype taken = left;
    if (m_framing == SingleRequestFraming::length) taken = static_cast<qsizetype>(std::min<qint64>(left, m_remaining));
    m_response.body.append(m_in.constData() + m_inPos, taken);
    m_inPos = m_in.size();  // anything after a whole answer is not read
    if (m_framing == SingleRequestFraming::length) {
        m_remaining -= taken;
        if (m_remaining == 0) {
            succeed();
            return false;
        }
    }
    return true;
}

bool SingleRequestExchange::processHead() {
    while (m_phase == SingleRequestPhase::head) {
        const qsizetype end = m_in.indexOf('\n', m_inPos);
        // Counted whole, however its lines arrive.
        if (m_headBytes + (end < 0 ? m_in.size() : end + 1) - m_inPos > kSingleRequestMaxHead) {
            failWithProtocolError();
            return false;
        }
        if (end < 0) return true;
        QByteArrayView line(m_in.constData() + m_inPos, end - m_inPos);
        if (line.endsWith('\r')) line.chop(1);
        m_headBytes += end + 1 - m_inPos;
        m_inPos = end + 1;
        if (!m_statusSeen) {
            // "HTTP/1.x nnn reason", the reason possibly empty or absent.
            if (line.size() < 12 || !line.startsWith("HTTP/1.") || line[7] < '0' || line[7] > '9' || line[8] != ' ' ||
                (line.size() > 12 && line[12] != ' ')) {
                failWithProtocolError();
                return false;
            }
            const qint64 status = singleRequestDecimal(line.sliced(9, 3));
            if (status < 100) {
                failWithProtocolError();
                return false;
            }
            m_response.statusCode = static_cast<int>(status);
            m_response.reasonPhrase = line.size() > 13 ? QString::fromLatin1(line.sliced(13)) : QString();
            m_statusSeen = true;
            continue;
        }
        if (line.isEmpty()) {
            if (!startBody()) return false;
            continue;
        }
        if (singleRequestIsBlank(line.front())) {
            // A header continued on the next line: one value, joined by a space.
            if (m_response.headers.isEmpty()) {
                failWithProtocolError();
                return false;
            }
            QByteArray& value = m_response.headers.last().second;
            value += ' ' + singleRequestTrimmed(line).toByteArray();
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || std::any_of(line.begin(), line.begin() + colon, singleRequestIsBlank)) {
            failWithProtocolError();
            return false;
        }
        m_response.headers.append(
            {line.first(colon).toByteArray(), singleRequestTrimmed(line.sliced(colon + 1)).toByteArray()});
    }
    return true;
}

// The head is complete: skips an interim answer, else decides how the body is framed.
bool SingleRequestExchange::startBody() {
    const int status = m_response.statusCode;
    if (status < 200) {
        // 101 would switch protocols, which this request never asks for.
        if (status == 101) {
            failWithProtocolError();
            return false;
        }
        m_response = HttpClientResponse();
        m_statusSeen = false;
        m_headBytes = 0;
        return true;
    }
    // No coding was asked for: a compressed answer cannot be read.
    for (const QByteArray& coding : singleRequestTokens(m_response.headers, "content-encoding")) {
        if (!coding.isEmpty() && coding != "identity") {
            failWithProtocolError();
            return false;
        }
    }
    m_phase = SingleRequestPhase::body;
    if (status == 204 || status == 304) {
        succeed();
        return false;
    }
    const QList<QByteArray> transferCodings = singleRequestTokens(m_response.headers, "transfer-encoding");
    if (!transferCodings.isEmpty()) {
        if (transferCodings != QList<QByteArray>{"chunked"}) {
            failWithProtocolError();
            return false;
        }
        m_framing = SingleRequestFraming::chunked;
        m_chunkPart = SingleRequestChunkPart::size;
        return true;
    }
    const QList<QByteArray> lengths = singleRequestTokens(m_response.headers, "content-length");
    if (lengths.isEmpty()) {
        m_framing = SingleRequestFraming::untilClose;
        return true;
    }
    const qint64 length = singleRequestDecimal(lengths.first());
    if (length < 0 || std::any_of(lengths.begin(), lengths.end(),
                                  [&lengths](const QByteArray& other) { return other != lengths.first(); })) {
        failWithProtocolError();
        return false;
    }
    m_framing = SingleRequestFraming::length;
    m_remaining = length;
    if (length == 0) {
        succeed();
        return false;
    }
    m_response.body.reserve(static_cast<qsizetype>(std::min(length, kSingleRequestMaxReserve)));
    return true;
}

bool SingleRequestExchange::processChunks() {
    for (;;) {
        if (m_chunkPart == SingleRequestChunkPart::data) {
            const qint64 taken = std::min<qint64>(m_remaining, m_in.size() - m_inPos);
            if (taken == 0) return true;
            m_response.body.append(m_in.constData() + m_inPos, static_cast<qsizetype>(taken));
            m_inPos += static_cast<qsizetype>(taken);
            m_remaining -= taken;
            if (m_remaining == 0) m_chunkPart = SingleRequestChunkPart::dataEnd;
            continue;
        }
        const qsizetype end = m_in.indexOf('\n', m_inPos);
        if (end < 0) {
            if (m_in.size() - m_inPos > kSingleRequestMaxChunkLine) {
                failWithProtocolError();
                return false;
            }
            return true;
        }
        QByteArrayView line(m_in.constData() + m_inPos, end - m_inPos);
        if (line.endsWith('\r')) line.chop(1);
        if (line.size() > kSingleRequestMaxChunkLine) {
            failWithProtocolError();
            return false;
        }
        m_inPos = end + 1;
        switch (m_chunkPart) {
        case SingleRequestChunkPart::size: {
            const qsizetype extension = line.indexOf(';');
            const qint64 size = singleRequestHexadecimal(singleRequestTrimmed(extension < 0 ? line : line.first(extension)));
            if (size < 0) {
                failWithProtocolError();
                return false;
            }
            m_remaining = size;
            m_chunkPart = size == 0 ? SingleRequestChunkPart::trailers : SingleRequestChunkPart::data;
            break;
        }
        case SingleRequestChunkPart::dataEnd:
            if (!line.isEmpty()) {
                failWithProtocolError();
                return false;
            }
            m_chunkPart = SingleRequestChunkPart::size;
            break;
        case SingleRequestChunkPart::trailers:
            if (line.isEmpty()) {
                succeed();
                return false;
            }
            break;  // trailer fields are not used
        case SingleRequestChunkPart::data: break;
        }
    }
}

void SingleRequestExchange::onSocketError(QAbstractSocket::SocketError error) {
    if (m_finished) return;
    // What arrived before the connection ended may complete the answer.
    onReadyRead();
    if (m_finished) return;
    if (error == QAbstractSocket::RemoteHostClosedError) {
        onDisconnected();
        return;
    }
    fail(socketFailure(error));
}

void SingleRequestExchange::onDisconnected() {
    if (m_finished) return;
    onReadyRead();
    if (m_finished) return;
    // Only an answer without length or chunks ends with the connection, and
    // only with a clean end: after a reset, or a TLS session that the server
    // did not close, nothing tells whether the answer is whole.
    if (m_phase == SingleRequestPhase::body && m_framing == SingleRequestFraming::untilClose && endedCleanly()) {
        succeed();
        return;
    }
    fail(m_badCertificate ? std::make_exception_ptr(TlsError(true))
                          : std::make_exception_ptr(ServerUnreachableError(ServerUnreachableError::Reason::connectionClosed)));
}

// The socket reports a reset as it reports the server's close, and has let go
// of its descriptor by then: the second one tells them apart (a close leaves
// this end waiting to close too, a reset leaves it closed). Over TLS only
// the server's close_notify says that the session ended where it meant to.
bool SingleRequestExchange::endedCleanly() const {
    if (m_https) return m_closeNotifyReceived;
    if (m_endWatch < 0) return false;
    struct tcp_info info {};
    socklen_t size = sizeof info;
    return ::getsockopt(m_endWatch, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 && info.tcpi_state == TCP_CLOSE_WAIT;
}

void SingleRequestExchange::closeEndWatch() {
    if (m_endWatch >= 0) ::close(m_endWatch);
    m_endWatch = -1;
}

std::exception_ptr SingleRequestExchange::socketFailure(QAbstractSocket::SocketError error) const {
    using R = ServerUnreachableError::Reason;
    auto unreachable = [](R reason) { return std::make_exception_ptr(ServerUnreachableError(reason)); };
    if (m_badCertificate) return std::make_exception_ptr(TlsError(true));
    switch (error) {
    // Plain http through a proxy connects to the proxy itself.
    case QAbstractSocket::ConnectionRefusedError:
        return unreachable(m_absoluteForm ? R::proxyConnectionRefused : R::connectionRefused);
    case QAbstractSocket::HostNotFoundError: return unreachable(m_absoluteForm ? R::proxyNotFound : R::hostNotFound);
    case QAbstractSocket::RemoteHostClosedError: return unreachable(R::connectionClosed);
    case QAbstractSocket::SocketTimeoutError:
    case QAbstractSocket::ProxyConnectionTimeoutError: return std::make_exception_ptr(ConnectTimeoutError());
    case QAbstractSocket::NetworkError: return unreachable(R::networkFailure);
    case QAbstractSocket::ProxyAuthenticationRequiredError: return unreachable(R::proxyAuthenticationFailed);
    case QAbstractSocket::ProxyConnectionRefusedError: return unreachable(R::proxyConnectionRefused);
    case QAbstractSocket::ProxyConnectionClosedError: return unreachable(R::proxyConnectionClosed);
    case QAbstractSocket::ProxyNotFoundError: return unreachable(R::proxyNotFound);
    case QAbstractSocket::ProxyProtocolError: return unreachable(R::proxyFailure);
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError: return std::make_exception_ptr(TlsError(false));
    default: break;
    }
    return unreachable(R::other);
}

void SingleRequestExchange::succeed() {
    if (!m_finished) finish();
}

void SingleRequestExchange::fail(std::exception_ptr error) {
    if (m_finished) return;
    m_error = std::move(error);
    finish();
}

void SingleRequestExchange::finish() {
    m_finished = true;
    m_timers->stop();
    // Never used again: closed at once, whatever the server meant to send next.
    QObject::disconnect(m_socket, nullptr, m_context.get(), nullptr);
    m_socket->abort();
    closeEndWatch();
    if (m_waiting) {
        // Resumed from the event loop, not from inside the socket's signals;
        // the call is the application's, since resuming ends this exchange
        // (its context with it), and is dropped if the exchange ended first.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [context = QPointer<QObject>(m_context.get()), waiting = std::exchange(m_waiting, {})] {
                if (context) waiting.resume();
            },
            Qt::QueuedConnection);
    }
}

HttpClientResponse SingleRequestExchange::takeResponse() {
    if (m_error) std::rethrow_exception(m_error);
    return std::move(m_response);
}

}  // namespace

QCoro::Task<HttpClientResponse> HttpSingleRequestConnection::exchange(HttpClientRequest request,
                                                                      HttpSingleRequestSettings settings) {
    const std::unique_ptr<SingleRequestExchange> exchange =
        std::make_unique<SingleRequestExchange>(std::move(request), std::move(settings));
    exchange->start();
    const HttpRequestInFlight inFlight([&pending = *exchange] { pending.cancel(); });
    co_await SingleRequestCompletion{*exchange};
    co_return exchange->takeResponse();
}
