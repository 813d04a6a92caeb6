/*
 * Runs an HTTP proxy on a free loopback port that notes each complete request it parses and
 * carries it on to targets on this machine only. Client bytes collect in a buffer, from which
 * onClientData cuts whole requests, records them, checks the credentials and then either opens a
 * tunnel or forwards the request in rewritten form. Bytes from the target go back to the client
 * unparsed. Everything runs in Qt signal handlers, so the thread's event loop must run for the
 * proxy to make progress.
 */
#include "support/RecordingTestProxy.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <functional>
#include <stdexcept>

namespace testsupport {

namespace {

bool proxyTargetIsLoopback(const QString& host) {
    const QHostAddress address(host);
    if (!address.isNull()) return address.isLoopback();
    return host == QStringLiteral("localhost");
}

}  // namespace

QByteArray ProxyRequestRecord::header(const QByteArray& name) const {
    // The first header of that name wins. A missing header and an empty one both come back as an
    // empty array.
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    return {};
}

struct RecordingTestProxy::Private {
    // One client connection and the target connection it is carried to.
    struct Connection {
        // Guarded pointers become null when Qt destroys the sockets, so each use tests them first.
        QPointer<QTcpSocket> client;
        QPointer<QTcpSocket> upstream;
        QByteArray buffer;        // client bytes not yet handled
        QByteArray pendingUpstream;  // bytes waiting for the target connection
        // Set by an accepted CONNECT and not reset; from then on the client's bytes are no longer
        // parsed as requests.
        bool tunnel = false;
        QString upstreamHost;
        quint16 upstreamPort = 0;
    };

    QTcpServer server;
    std::vector<ProxyRequestRecord> requests;
    // This list owns the connections. The signal handlers hold weak pointers, so they do nothing
    // once an entry is removed and released.
    std::vector<std::shared_ptr<Connection>> connections;
    // Counts up only, while the list above shrinks as connections close.
    int accepted = 0;
    QByteArray requiredAuthorization;  // "Basic …" or empty

    void accept() {
        // Several connections may be waiting when the signal arrives, so the queue is drained.
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            ++accepted;
            auto connection = std::make_shared<Connection>();
            connection->client = socket;
            connections.push_back(connection);
            // A shared pointer in the handlers would keep the connection alive for as long as its
            // socket exists.
            std::weak_ptr<Connection> weak = connection;
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, weak] {
                if (auto c = weak.lock()) onClientData(c);
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, weak] {
                if (auto c = weak.lock()) close(c);
            });
        }
    }

    void close(const std::shared_ptr<Connection>& c) {
        // Disconnecting lets bytes already written go out first, so an answer still reaches the
        // client. It can also emit disconnected at once and enter this method again; the inner
        // call removes the entry and the outer one then finds nothing to erase.
        if (c->client) c->client->disconnectFromHost();
        if (c->upstream) c->upstream->disconnectFromHost();
        std::erase(connections, c);
    }

    void answer(const std::shared_ptr<Connection>& c, const QByteArray& statusLine, const QByteArray& extraHeaders,
                bool closeAfter) {
        if (!c->client) return;
        // The zero length tells the client that the answer is complete, so it can send its next
        // request on the same connection when it stays open.
        c->client->write("HTTP/1.1 " + statusLine + "\r\n" + extraHeaders + "Content-Length: 0\r\n" +
                         (closeAfter ? QByteArray("Connection: close\r\n") : QByteArray()) + "\r\n");
        c->client->flush();
        if (closeAfter) close(c);
    }

    void sendUpstream(const std::shared_ptr<Connection>& c, const QByteArray& bytes) {
        // Until the target is connected the bytes queue up in order; the connected handler in
        // openUpstream sends them.
        if (c->upstream && c->upstream->state() == QAbstractSocket::ConnectedState) c->upstream->write(bytes);
        else c->pendingUpstream += bytes;
    }

    // Opens the target connection (once per target).
    void openUpstream(const std::shared_ptr<Connection>& c, const QString& host, quint16 port,
                      std::function<void()> onConnected) {
        // A further request for the same target goes over the open connection, which keeps the
        // order of the answers.
        if (c->upstream && c->upstreamHost == host && c->upstreamPort == port) {
            if (onConnected) onConnected();
            return;
        }
        if (c->upstream) c->upstream->disconnectFromHost();
        // As a child of the client socket, the target socket is destroyed with it at the latest.
        auto* upstream = new QTcpSocket(c->client);
        c->upstream = upstream;
        c->upstreamHost = host;
        c->upstreamPort = port;
        std::weak_ptr<Connection> weak = c;
        QObject::connect(upstream, &QTcpSocket::connected, upstream, [weak, onConnected] {
            auto conn = weak.lock();
            if (!conn) return;
            // Runs before the waiting bytes are sent, so that a tunnel's client reads the 200 line
            // ahead of anything from the target.
            if (onConnected) onConnected();
            if (!conn->pendingUpstream.isEmpty() && conn->upstream) {
                conn->upstream->write(conn->pendingUpstream);
                conn->pendingUpstream.clear();
            }
        });
        QObject::connect(upstream, &QTcpSocket::readyRead, upstream, [weak, upstream] {
            auto conn = weak.lock();
            if (conn && conn->client) conn->client->write(upstream->readAll());
        });
        QObject::connect(upstream, &QTcpSocket::disconnected, upstream, [this, weak] {
            if (auto conn = weak.lock()) close(conn);
        });
        QObject::connect(upstream, &QTcpSocket::errorOccurred, upstream, [this, weak](QAbstractSocket::SocketError) {
            if (auto conn = weak.lock()) {
                // In a tunnel an HTTP answer would land among the carried bytes, so a tunnel is
                // only closed.
                if (!conn->tunnel && conn->client && conn->client->state() == QAbstractSocket::ConnectedState)
                    answer(conn, "502 Bad Gateway", {}, true);
                else close(conn);
            }
        });
        upstream->connectToHost(host, port);
    }

    void onClientData(const std::shared_ptr<Connection>& c) {
        if (!c->client) return;
        // TCP may split a request anywhere or deliver several together, hence the buffer and the
        // loop over it.
        c->buffer += c->client->readAll();
        while (true) {
            if (c->tunnel) {
                if (!c->buffer.isEmpty()) sendUpstream(c, std::exchange(c->buffer, {}));
                return;
            }
            const qsizetype headerEnd = c->buffer.indexOf("\r\n\r\n");
            if (headerEnd < 0) return;
            // Splitting at the line feed leaves a carriage return on the lines, which trimming
            // removes.
            const QList<QByteArray> lines = c->buffer.left(headerEnd).split('\n');
            ProxyRequestRecord record;
            const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
            record.method = requestLine.value(0);
            record.target = requestLine.value(1);
            const QByteArray version = requestLine.value(2, "HTTP/1.1");
            qsizetype contentLength = 0;
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines[i].trimmed();
                const qsizetype colon = line.indexOf(':');
                if (colon <= 0) continue;
                const QByteArray name = line.left(colon).trimmed();
                const QByteArray value = line.mid(colon + 1).trimmed();
                record.headers.append({name, value});
                // Without this header, or with a value that is not a number, the body counts as
                // empty.
                if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) contentLength = value.toLongLong();
            }
            const qsizetype total = headerEnd + 4 + contentLength;
            // With the header end at 100 and a body of 5 bytes, total is 109. At 105 bytes nothing
            // is consumed or recorded, and the next read parses the request again from its start.
            if (c->buffer.size() < total) return;  // wait for the whole body
            const QByteArray body = c->buffer.mid(headerEnd + 4, contentLength);
            c->buffer.remove(0, total);
            // Recorded ahead of the checks, so requests refused with 407 or 502 appear in
            // requests() too.
            requests.push_back(record);

            // The whole header value is compared, letter case included. After a refusal a plain
            // request may be repeated on the same connection, while a refused CONNECT closes it.
            if (!requiredAuthorization.isEmpty() && record.header("Proxy-Authorization") != requiredAuthorization) {
                answer(c, "407 Proxy Authentication Required", "Proxy-Authenticate: Basic realm=\"test proxy\"\r\n",
                       record.method == "CONNECT");
                continue;
            }
            if (record.method == "CONNECT") {
                const QUrl authority(QStringLiteral("//") + QString::fromLatin1(record.target));
                if (!proxyTargetIsLoopback(authority.host()) || authority.port() <= 0) {
                    answer(c, "502 Bad Gateway", {}, true);
                    return;
                }
                // Set before the target is connected, so that the next pass of the loop hands
                // early client bytes to sendUpstream, where they wait.
                c->tunnel = true;
                std::weak_ptr<Connection> weak = c;
                openUpstream(c, authority.host(), static_cast<quint16>(authority.port()), [weak] {
                    auto conn = weak.lock();
                    if (conn && conn->client) conn->client->write("HTTP/1.1 200 Connection established\r\n\r\n");
                });
                continue;  // bytes already received go through the tunnel
            }
            // A proxy request carries the full URL. A bare path such as /a has no scheme and is
            // answered with 502.
            const QUrl target(QString::fromLatin1(record.target));
            if (!target.isValid() || target.scheme() != QStringLiteral("http") ||
                !proxyTargetIsLoopback(target.host())) {
                answer(c, "502 Bad Gateway", {}, true);
                return;
            }
            QByteArray forwarded = record.method + ' ' +
                                   target.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment) +
                                   ' ' + version + "\r\n";
            // A URL without a path leaves two spaces in a row, and "GET  HTTP/1.1" becomes "GET /
            // HTTP/1.1".
            if (forwarded.startsWith(record.method + "  ")) forwarded.insert(record.method.size() + 1, '/');
            for (const auto& [name, value] : record.headers) {
                // These headers are meant for the proxy and would show the target its credentials;
                // the record keeps them.
                if (name.startsWith("Proxy-") || name.startsWith("proxy-")) continue;
                forwarded += name + ": " + value + "\r\n";
            }
            forwarded += "\r\n" + body;
            // Must come before sendUpstream, which writes to whatever target connection is
            // current.
            openUpstream(c, target.host(), static_cast<quint16>(target.port(80)), {});
            sendUpstream(c, forwarded);
        }
    }
};

RecordingTestProxy::RecordingTestProxy() : d(std::make_unique<Private>()) {
    QObject::connect(&d->server, &QTcpServer::newConnection, &d->server, [this] { d->accept(); });
    // Port 0 lets the system choose a free one, so several proxies can run side by side.
    if (!d->server.listen(QHostAddress::LocalHost, 0)) throw std::runtime_error("RecordingTestProxy: cannot listen");
}

RecordingTestProxy::~RecordingTestProxy() {
    // Aborting a socket closes its connection at once, which edits the list.
    const auto connections = std::exchange(d->connections, {});
    // The local list keeps the connections alive through the loop. The disconnected handlers still
    // run close(), which then finds the member list empty and cannot disturb this iteration.
    for (const auto& connection : connections) {
        if (connection->upstream) connection->upstream->abort();
        if (connection->client) connection->client->abort();
    }
}

quint16 RecordingTestProxy::port() const {
    return d->server.serverPort();
}

QString RecordingTestProxy::address() const {
    return QStringLiteral("127.0.0.1:") + QString::number(port());
}

QString RecordingTestProxy::proxyText(const QString& login, const QString& password) const {
    QString text = QStringLiteral("PROXY ");
    if (!login.isEmpty()) text += login + u':' + password + u'@';
    return text + address();
}

void RecordingTestProxy::requireCredentials(const QByteArray& login, const QByteArray& password) {
    // Login u with password p gives "Basic dTpw". It applies to requests parsed from now on;
    // tunnels already open are not checked again.
    d->requiredAuthorization = "Basic " + (login + ':' + password).toBase64();
}

const std::vector<ProxyRequestRecord>& RecordingTestProxy::requests() const {
    // A reference to the live list, which grows as the event loop runs; a reference to one of its
    // elements may not survive the next request.
    return d->requests;
}

int RecordingTestProxy::connectionCount() const {
    // Counts connections rather than requests, so a client that reuses its connection for three
    // requests adds one.
    return d->accepted;
}

}  // namespace testsupport
