/*
 * Runs a loopback HTTP server whose answers are scripted by a test. QHttpServer parses each
 * request and hands it to one missing handler, which records it, finds its route key, applies a
 * pending fault and passes a FakeReply to Private::execute to be written, delayed, held or cut
 * off. On plain servers a Listener also lets Private look at arriving bytes before QHttpServer
 * reads them, so a connection can be reset in the middle of a body. Routes, faults and held
 * answers live in Private; the records and timing totals live in FakeHttpServer. A route must
 * exist before a fault can be added to it.
 */
#include "support/FakeHttpServer.h"

#include "support/AsyncTestSupport.h"

#include "business_logic/services/foundation/CompactJsonAppender.h"
#include "business_logic/services/foundation/LargeJsonText.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>

#include <deque>
#include <optional>
#include <stdexcept>

namespace testsupport {

namespace {

// Spells the method as route keys do. A method outside the list becomes UNKNOWN, which a route
// registered under "*" still matches.
QByteArray fakeServerMethodName(QHttpServerRequest::Method method) {
    switch (method) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    case QHttpServerRequest::Method::Connect: return "CONNECT";
    case QHttpServerRequest::Method::Trace: return "TRACE";
    default: return "UNKNOWN";
    }
}

// A code outside the list, such as 418, gets the phrase "Status", so the status line has a phrase
// for it too.
QByteArray fakeServerDefaultReason(int code) {
    switch (code) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 407: return "Proxy Authentication Required";
    case 409: return "Conflict";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Builds the key shared by the route and fault maps: "get" and "/a" give "GET /a". The method's
// case is ignored, the path's is not.
QString routeKey(const QByteArray& method, const QString& path) {
    return QString::fromLatin1(method.toUpper()) + u' ' + path;
}

// Closes the connection with a TCP reset: whatever the client sends or reads next fails.
void fakeServerReset(QTcpSocket* socket) {
    // Lingering switched on with a timeout of zero makes the close discard unsent data and send a
    // reset instead of the normal end of stream. It has to be set before abort(), which gives up
    // the descriptor.
    const linger immediately{1, 0};
    setsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &immediately, sizeof immediately);
    socket->abort();
}

// Follows the requests of one plain connection as their bytes arrive, before
// the HTTP server reads them, to reset it in the middle of a body.
struct FakeServerConnectionWatch {
    QByteArray head;  // the head read so far
    bool inBody = false;
    bool lost = false;  // framing it cannot follow (chunked bodies): watching stops
    QByteArray method;
    QString path;
    // Taken from Content-Length; it stays 0 for a request without one, which then has no body to
    // follow.
    qint64 bodyLength = 0;
    qint64 bodySeen = 0;
    qint64 cutAfter = -1;  // the armed cut of this body, -1 when none
};

}  // namespace

// ---- RecordedRequest ----

QByteArray RecordedRequest::header(const QByteArray& name) const {
    // A header sent with an empty value and an absent one both come back empty here; headerValues
    // tells them apart by the size of its list.
    const QList<QByteArray> values = headerValues(name);
    return values.isEmpty() ? QByteArray() : values.first();
}

QList<QByteArray> RecordedRequest::headerValues(const QByteArray& name) const {
    QList<QByteArray> values;
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) values << value;
    return values;
}

Json RecordedRequest::json() const {
    // The view carries the body's length, so the text needs no terminating zero and is not copied
    // for the call.
    return parseLargeJsonText(std::string_view(body.constData(), static_cast<size_t>(body.size())));
}

QStringList RecordedRequest::jsonKeys() const {
    QStringList keys;
    const Json parsed = json();
    // A body that is valid JSON but not an object, such as an array, gives an empty list; a body
    // that is not JSON throws from json().
    if (!parsed.is_object()) return keys;
    for (auto it = parsed.begin(); it != parsed.end(); ++it) keys << QString::fromStdString(it.key());
    return keys;
}

// ---- FakeReply ----

FakeReply FakeReply::status(int code, QByteArray body, QByteArray contentType) {
    FakeReply reply;
    reply.m_status = code;
    reply.m_body = std::move(body);
    // Tests reply.m_body because body has just been moved from. An empty body gets no Content-Type
    // even when one was passed.
    if (!contentType.isEmpty() && !reply.m_body.isEmpty()) reply.m_headers.append({"Content-Type", contentType});
    return reply;
}

FakeReply FakeReply::json(int code, const Json& body) {
    std::string text;
    CompactJsonAppender(text).value(body);
    return status(code, QByteArray(text.data(), static_cast<qsizetype>(text.size())));
}

FakeReply FakeReply::jsonText(int code, QByteArray text) {
    return status(code, std::move(text));
}

FakeReply FakeReply::jsonParts(int code, QList<QByteArray> parts) {
    // status() with no body leaves m_body null, which body() reads as "not joined yet", and adds
    // no Content-Type. The header is therefore added here, once the parts are known to hold at
    // least one byte.
    FakeReply reply = status(code);
    reply.m_parts = std::move(parts);
    if (reply.bodySize() > 0) reply.m_headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    return reply;
}

const QByteArray& FakeReply::body() const {
    // Joins the parts on the first call and keeps the result in the mutable m_body; later calls
    // see that it is no longer null and return it as it is.
    if (!m_parts.isEmpty() && m_body.isNull()) {
        m_body.reserve(bodySize());
        for (const QByteArray& part : m_parts) m_body += part;
    }
    return m_body;
}

// Adds up the parts without joining them, so head() can state the length while the parts stay
// separate: "[1," and "2]" give 3 + 2 = 5.
qsizetype FakeReply::bodySize() const {
    if (m_parts.isEmpty()) return m_body.size();
    qsizetype size = 0;
    for (const QByteArray& part : m_parts) size += part.size();
    return size;
}

FakeReply FakeReply::html(int code, QByteArray page) {
    return status(code, std::move(page), "text/html; charset=utf-8");
}

FakeReply FakeReply::rawBytes(QByteArray bytes) {
    FakeReply reply;
    reply.m_kind = Kind::rawBytes;
    reply.m_body = std::move(bytes);
    return reply;
}

FakeReply FakeReply::noAnswer() {
    FakeReply reply;
    reply.m_kind = Kind::noAnswer;
    return reply;
}

FakeReply FakeReply::dropConnection() {
    FakeReply reply;
    reply.m_kind = Kind::dropConnection;
    return reply;
}

FakeReply FakeReply::resetConnection() {
    FakeReply reply;
    reply.m_kind = Kind::resetConnection;
    return reply;
}

FakeReply& FakeReply::withReason(QByteArray phrase) {
    m_reason = std::move(phrase);
    return *this;
}

FakeReply& FakeReply::withHeader(QByteArray name, QByteArray value) {
    m_headers.append({std::move(name), std::move(value)});
    return *this;
}

FakeReply& FakeReply::after(std::chrono::milliseconds delay) {
    m_delay = delay;
    return *this;
}

QByteArray FakeReply::wireBytes(bool headRequest) const {
    // Raw bytes stand for the whole answer, so neither a status line nor a length is added, and
    // headRequest makes no difference.
    if (m_kind == Kind::rawBytes) return m_body;
    QByteArray out = head();
    if (!headRequest) out += body();
    return out;
}

QByteArray FakeReply::head() const {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(m_status) + ' ' +
                     (m_reason.isEmpty() ? fakeServerDefaultReason(m_status) : m_reason) + "\r\n";
    // A Content-Length given through withHeader, in any case, suppresses the computed one, so a
    // test can announce a length that differs from the body. Otherwise the full body size is
    // stated, for a HEAD request too, although its body is then left out.
    bool hasLength = false;
    for (const auto& [name, value] : m_headers) {
        out += name + ": " + value + "\r\n";
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) hasLength = true;
    }
    if (!hasLength) out += "Content-Length: " + QByteArray::number(bodySize()) + "\r\n";
    out += "\r\n";
    return out;
}

// ---- FakeHttpServer ----

struct FakeHttpServer::Private {
    // One scripted replacement answer. remaining goes down with each request that uses it, and the
    // fault leaves its queue when it reaches 0.
    struct Fault {
        FakeReply reply;
        FaultTiming timing;
        int remaining;
    };
    // An answer not yet finished. The responder is owned here, while the QPointer turns null once
    // the socket is deleted, so a late answer can tell that its connection is gone.
    struct Held {
        std::unique_ptr<QHttpServerResponder> responder;
        QPointer<QTcpSocket> socket;
    };
    struct BodyCut {
        QByteArray method;
        QString path;
        qint64 afterBytes = 0;
        int remaining = 1;
    };

    // The listening socket of a plain server: each connection is watched
    // (resetDuringBody) before the HTTP server gets it.
    class Listener final : public QTcpServer {
    public:
        explicit Listener(Private& owner) : m_owner(owner) {}

    protected:
        void incomingConnection(qintptr descriptor) override {
            auto* socket = new QTcpSocket(this);
            // If the descriptor cannot be adopted, the connection is dropped without reaching the
            // HTTP server.
            if (!socket->setSocketDescriptor(descriptor)) {
                delete socket;
                return;
            }
            // The order matters: Qt calls slots in the order they were connected, so connecting
            // the watch before the socket is handed over lets it see the bytes while they are
            // still unread.
            m_owner.watch(socket);
            addPendingConnection(socket);
        }

    private:
        Private& m_owner;
    };

    explicit Private(FakeHttpServer& owner) : self(owner) {}

    FakeHttpServer& self;
    QHttpServer server;
    QString basePath;
    std::map<QString, Handler> routes;
    std::map<QString, std::deque<Fault>> faults;
    // Shared entries, because a delayed action keeps its own reference while the disconnect
    // handler and stop() may remove the entry from this list.
    std::vector<std::shared_ptr<Held>> held;
    std::deque<BodyCut> bodyCuts;
    int connections = 0;
    // When the last request body was read whole (until its handling starts).
    std::optional<std::chrono::steady_clock::time_point> bodyArrived;

    // Called first on every arrival of bytes on the connection (the HTTP
    // server reads them all afterwards, so each byte is seen once).
    void watch(QTcpSocket* socket) {
        // The watch state is owned by the connected lambda, so it lives as long as the connection
        // to this socket's signal.
        auto watch = std::make_shared<FakeServerConnectionWatch>();
        QObject::connect(socket, &QIODevice::readyRead, socket, [this, socket, watch] { onArrival(*socket, *watch); });
    }

    // Walks through the newly arrived bytes, which may hold part of a head, part of a body or
    // several requests in a row. It peeks or counts but does not consume, leaving everything for
    // the HTTP server.
    void onArrival(QTcpSocket& socket, FakeServerConnectionWatch& w) {
        const qint64 available = socket.bytesAvailable();
        if (w.lost || available <= 0) return;
        QByteArray bytes;  // peeked only when a head is being read
        qint64 at = 0;
        while (at < available) {
            if (w.inBody) {
                // Counts no further than the end of this body; what follows belongs to the next
                // request on the connection.
                const qint64 taken = std::min(available - at, w.bodyLength - w.bodySeen);
                w.bodySeen += taken;
                at += taken;
                if (cutIfDue(socket, w)) return;
                if (w.bodySeen == w.bodyLength) {
                    bodyArrived = std::chrono::steady_clock::now();
                    // Starts afresh for the next request on a kept-open connection.
                    w = FakeServerConnectionWatch{};
                }
                continue;
            }
            if (bytes.isNull()) bytes = socket.peek(available);
            // The head may come in pieces, and its end marker may be split between two arrivals,
            // so the search runs over everything collected so far.
            const qsizetype before = w.head.size();
            w.head += bytes.sliced(at);
            const qsizetype end = w.head.indexOf("\r\n\r\n");
            if (end < 0) {
                // A head that passes 1 MiB without a blank line is given up, which bounds what is
                // collected; the connection itself goes on unwatched.
                if (w.head.size() > 1024 * 1024) w.lost = true;
                return;
            }
            // Only the head bytes from this arrival move the position. With 10 bytes kept from
            // before and the marker found at 26, the head takes 30 bytes, so the position advances
            // by 26 + 4 - 10 = 20.
            at += end + 4 - before;
            startBody(w, w.head.left(end));
            if (w.lost) return;
            // Checked before any body byte is counted, so that a cut armed at 0 bytes resets the
            // connection right after the head.
            if (cutIfDue(socket, w)) return;
        }
    }

    // Resets the watch and fills it from a complete head. The caller passes a separate array, so
    // clearing w does not touch the text being parsed.
    void startBody(FakeServerConnectionWatch& w, const QByteArray& head) {
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        w = FakeServerConnectionWatch{};
        if (requestLine.size() < 2) {
            w.lost = true;
            return;
        }
        w.method = requestLine[0].toUpper();
        // Going through QUrl drops the query: "/a?x=1" is compared as "/a".
        w.path = QUrl(QString::fromLatin1(requestLine[1])).path();
        for (const QByteArray& line : lines.sliced(1)) {
            const qsizetype colon = line.indexOf(':');
            const QByteArray name = line.left(colon).trimmed().toLower();
            if (name == "content-length") w.bodyLength = line.mid(colon + 1).trimmed().toLongLong();
            if (name == "transfer-encoding") w.lost = true;
        }
        w.inBody = w.bodyLength > 0;
        for (auto it = bodyCuts.begin(); w.inBody && it != bodyCuts.end(); ++it) {
            // A cut applies only if bytes would remain after it: one armed at 100 skips a body of
            // 100 and stays armed for a longer one. The first match in arming order is taken.
            if (it->method != w.method || it->path != w.path || it->afterBytes >= w.bodyLength) continue;
            w.cutAfter = it->afterBytes;
            // Erasing invalidates the iterator, so the loop has to end right after it.
            if (--it->remaining <= 0) bodyCuts.erase(it);
            break;
        }
    }

    bool cutIfDue(QTcpSocket& socket, FakeServerConnectionWatch& w) {
        // Due from cutAfter up to, but not including, the full length. With a cut at 100 of 500
        // bytes, arrivals that bring the count to 60 and then 180 reset at 180, and 180 is what
        // gets recorded.
        if (!w.inBody || w.cutAfter < 0 || w.bodySeen < w.cutAfter || w.bodySeen >= w.bodyLength) return false;
        self.m_cut.push_back({w.method, w.path, w.bodyLength, w.bodySeen});
        // Set before the reset, so this connection is not followed any further.
        w.lost = true;
        fakeServerReset(&socket);
        return true;
    }

    // The route key that matches, most specific first; empty when none.
    QString matchingKey(const QByteArray& method, const QString& path) const {
        // For GET /a the order is "GET /a", "* /a", "GET *", "* *": an exact path wins over an
        // exact method.
        for (const QString& key : {routeKey(method, path), routeKey("*", path), routeKey(method, QStringLiteral("*")),
                                   routeKey("*", QStringLiteral("*"))}) {
            if (routes.count(key)) return key;
        }
        return {};
    }

    // Removing an entry that is already gone does nothing, so an action and the disconnect handler
    // may both call this.
    void release(const std::shared_ptr<Held>& entry) {
        std::erase(held, entry);
    }

    // Carries out reply on the connection of responder (now or after its delay).
    void execute(std::unique_ptr<QHttpServerResponder> responder, const FakeReply& reply, bool headRequest) {
        auto entry = std::make_shared<Held>();
        entry->socket = responder->socket();
        entry->responder = std::move(responder);
        held.push_back(entry);
        // A connection closed by the client drops whatever waits on it.
        if (entry->socket) {
            // A weak reference, because the lambda stays connected to the socket for as long as it
            // is open and would otherwise keep a finished entry and its responder alive.
            std::weak_ptr<Held> weak = entry;
            QObject::connect(entry->socket, &QTcpSocket::disconnected, &server, [this, weak] {
                if (auto held = weak.lock()) release(held);
            });
        }
        // Takes the reply by value, since the caller's object may be gone when a delayed action
        // runs.
        auto act = [this, entry, reply, headRequest] {
            QTcpSocket* socket = entry->socket;
            if (!socket) {
                release(entry);
                return;
            }
            switch (reply.kind()) {
            case FakeReply::Kind::noAnswer: return;  // kept until the client leaves or the server ends
            case FakeReply::Kind::dropConnection:
                // Leaves the held list before abort(), which emits disconnected and so runs the
                // handler above.
                release(entry);
                socket->abort();
                return;
            case FakeReply::Kind::resetConnection:
                release(entry);
                fakeServerReset(socket);
                return;
            case FakeReply::Kind::rawBytes:
                socket->write(reply.wireBytes(headRequest));
                socket->flush();
                release(entry);
                // Closes after the pending bytes are written, unlike abort(), which would discard
                // them.
                socket->disconnectFromHost();
                return;
            case FakeReply::Kind::respond:
                // The body goes out as it is (part by part), without first being
                // copied behind the head: the socket's buffer shares large blocks.
                socket->write(reply.head());
                if (!headRequest) {
                    if (reply.bodyParts().isEmpty()) socket->write(reply.body());
                    for (const QByteArray& part : reply.bodyParts()) socket->write(part);
                }
                // The socket stays open here, so the client can send its next request on it.
                release(entry);
                return;
            }
        };
        // The server is the timer's context, so a delayed answer does not run after the server is
        // destroyed. Without a delay the answer is written before the request handler returns.
        if (reply.delay().count() > 0) QTimer::singleShot(reply.delay(), &server, act);
        else act();
    }
};

void FakeHttpServer::start(const QSslConfiguration* tls) {
    d = std::make_unique<Private>(*this);
    // No route is registered with QHttpServer itself, so every request it parses ends up here and
    // routing is left to matchingKey.
    d->server.setMissingHandler([this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
        const auto handlingStart = std::chrono::steady_clock::now();
        if (d->bodyArrived) {
            m_assemblyNanos += std::chrono::duration_cast<std::chrono::nanoseconds>(handlingStart - *d->bodyArrived).count();
            // Cleared once used, so a following request without a body does not count time from an
            // older one.
            d->bodyArrived.reset();
        }
        // Adds the elapsed time in its destructor, which covers each way out of the handler. Time
        // spent waiting on a reply's delay is not included.
        struct HandlingClock {
            std::atomic<int64_t>& total;
            std::chrono::steady_clock::time_point start;
            ~HandlingClock() {
                total += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
                             .count();
            }
        } handlingClock{m_handlingNanos, handlingStart};
        RecordedRequest recorded;
        recorded.method = fakeServerMethodName(request.method());
        recorded.path = request.url().path();
        // The added slash limits the match to whole path segments: with base path "/1",
        // "/1/api2/x" becomes "/api2/x", while "/10/x" stays as it is.
        if (!d->basePath.isEmpty() && recorded.path.startsWith(d->basePath + u'/')) {
            recorded.basePath = d->basePath;
            recorded.path = recorded.path.mid(d->basePath.size());
        }
        recorded.query = request.url().query();
        recorded.headers = request.headers();
        recorded.body = request.body();
        if (QTcpSocket* socket = responder.socket()) {
            // The number is kept on the socket as a property, so later requests on the same
            // connection find it again. It is given at the first request, so a connection that
            // sends none is not counted.
            QVariant connection = socket->property("fakeHttpServerConnection");
            if (!connection.isValid()) {
                connection = ++d->connections;
                socket->setProperty("fakeHttpServerConnection", connection);
            }
            recorded.connection = connection.toInt();
            recorded.peerPort = socket->peerPort();
        }
        // Recorded before any handler runs, so a handler that looks at the server's records finds
        // its own request there.
        m_requests.push_back(recorded);
        const bool head = recorded.method == "HEAD";
        // Moved to the heap because a held or delayed answer outlives this callback.
        auto owned = std::make_unique<QHttpServerResponder>(std::move(responder));

        const QString key = d->matchingKey(recorded.method, recorded.path);
        if (key.isEmpty()) {
            m_unmatched.push_back(recorded);
            d->execute(std::move(owned), FakeReply::json(404, Json{{"error", "no route"}}), head);
            return;
        }
        std::optional<Private::Fault> fault;
        // Faults are looked up under the key that matched: one added to "* /a" does not touch a
        // GET that the route "GET /a" serves.
        auto found = d->faults.find(key);
        if (found != d->faults.end() && !found->second.empty()) {
            Private::Fault& next = found->second.front();
            // Copied out first, since pop_front() below destroys the queued one.
            fault = next;
            if (--next.remaining <= 0) found->second.pop_front();
        }
        if (fault && fault->timing == FaultTiming::beforeEffect) {
            d->execute(std::move(owned), fault->reply, head);
            return;
        }
        const Handler handler = d->routes.at(key);  // a copy: the handler may change the routes
        FakeReply answer = handler(recorded);
        // A fault that gets this far is afterEffect: the handler has run, and its answer gives way
        // to the fault's.
        d->execute(std::move(owned), fault ? fault->reply : answer, head);
    });
    if (tls) {
        m_tls = true;
        d->server.sslSetup(*tls);
        // Port 0 lets the system choose a free port; a return value of 0 means that listening
        // failed. This path uses no Listener, so TLS connections are not watched.
        if (d->server.listen(QHostAddress::LocalHost, 0) == 0)
            throw std::runtime_error("FakeHttpServer: cannot listen on 127.0.0.1");
        return;
    }
    auto* listener = new Private::Listener(*d);
    // Given a parent before listen() can fail, so the server deletes the listener if the exception
    // below is thrown.
    listener->setParent(&d->server);
    if (!listener->listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("FakeHttpServer: cannot listen on 127.0.0.1");
    d->server.bind(listener);
}

FakeHttpServer::FakeHttpServer() {
    start(nullptr);
}

FakeHttpServer::FakeHttpServer(const QSslConfiguration& tls) {
    start(&tls);
}

FakeHttpServer::~FakeHttpServer() {
    // Lets go of the held responders while the server and its sockets still exist.
    d->held.clear();
}

quint16 FakeHttpServer::port() const {
    // A closed listener reports no port, so the remembered one keeps origin() and url() unchanged
    // while the server is stopped.
    if (m_stoppedPort != 0) return m_stoppedPort;
    const QList<quint16> ports = d->server.serverPorts();
    return ports.isEmpty() ? 0 : ports.first();
}

QString FakeHttpServer::origin() const {
    return (m_tls ? QStringLiteral("https://127.0.0.1:") : QStringLiteral("http://127.0.0.1:")) +
           QString::number(port());
}

QUrl FakeHttpServer::url(const QString& pathAndQuery) const {
    // Plain joining: the argument has to start with a slash, or it would run into the port number.
    return QUrl(origin() + pathAndQuery);
}

void FakeHttpServer::setBasePath(const QString& basePath) { d->basePath = basePath; }

void FakeHttpServer::route(const QByteArray& method, const QString& path, Handler handler) {
    // Registering the same method and path again replaces the handler; faults already queued for
    // that key stay.
    d->routes[routeKey(method, path)] = std::move(handler);
}

void FakeHttpServer::reply(const QByteArray& method, const QString& path, FakeReply reply) {
    route(method, path, [reply](const RecordedRequest&) { return reply; });
}

void FakeHttpServer::replySequence(const QByteArray& method, const QString& path, std::vector<FakeReply> replies) {
    if (replies.empty()) throw std::invalid_argument("replySequence needs at least one reply");
    // The queue is shared because the handler is copied for every request; a queue held by value
    // would start again at the first reply each time. Replies A and B are served as A, B, B and so
    // on.
    auto queue = std::make_shared<std::deque<FakeReply>>(replies.begin(), replies.end());
    route(method, path, [queue](const RecordedRequest&) {
        FakeReply next = queue->front();
        if (queue->size() > 1) queue->pop_front();
        return next;
    });
}

void FakeHttpServer::injectFault(const QByteArray& method, const QString& path, FakeReply reply, FaultTiming timing,
                                 int times) {
    const QString key = routeKey(method, path);
    // The key has to be registered exactly as given; a wildcard route that would serve the path
    // does not count. Several faults on one key are used up in the order they were added.
    if (!d->routes.count(key)) throw std::invalid_argument("injectFault: no such route");
    d->faults[key].push_back({std::move(reply), timing, times});
}

void FakeHttpServer::resetDuringBody(const QByteArray& method, const QString& path, qint64 afterBodyBytes, int times) {
    // The body is followed in the bytes that a Listener sees, and only plain servers have one.
    if (m_tls) throw std::logic_error("resetDuringBody: plain http servers only");
    d->bodyCuts.push_back({method.toUpper(), path, afterBodyBytes, times});
}

int FakeHttpServer::connectionCount() const {
    return d->connections;
}

std::vector<RecordedRequest> FakeHttpServer::requestsTo(const QString& path) const {
    std::vector<RecordedRequest> found;
    for (const RecordedRequest& request : m_requests)
        if (request.path == path) found.push_back(request);
    return found;
}

// Connection numbers, routes, faults and held answers are kept. waitForRequestCount counts from
// zero again after this.
void FakeHttpServer::clearRecordedRequests() {
    m_requests.clear();
    m_unmatched.clear();
    m_cut.clear();
}

void FakeHttpServer::waitForRequestCount(std::size_t count) const {
    // Counts unmatched requests too, but not those reset during their body, which are never
    // recorded.
    spinUntil([this, count] { return m_requests.size() >= count; });
}

std::size_t FakeHttpServer::heldRequestCount() const {
    // Answers still waiting for their delay are counted as well, since they stay in the list until
    // they are carried out.
    return d->held.size();
}

void FakeHttpServer::stop() {
    if (m_stoppedPort != 0) return;
    // Read before the listeners close, because port() asks them for it; a value other than 0 also
    // marks the server as stopped.
    m_stoppedPort = port();
    // Emptied before the aborts, whose disconnect handlers then have nothing left to remove.
    d->held.clear();
    for (QTcpServer* listening : d->server.servers()) {
        listening->close();
        // The accepted connections are the listening socket's children.
        for (QTcpSocket* connection : listening->findChildren<QTcpSocket*>()) connection->abort();
    }
}

void FakeHttpServer::restart() {
    if (m_stoppedPort == 0) return;
    for (QTcpServer* listening : d->server.servers()) {
        if (!listening->listen(QHostAddress::LocalHost, m_stoppedPort))
            throw std::runtime_error("FakeHttpServer: cannot listen again on its port");
    }
    // Reset only after every listener is back, so a failed attempt leaves the server marked as
    // stopped with its port still known.
    m_stoppedPort = 0;
}

}  // namespace testsupport
