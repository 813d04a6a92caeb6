#pragma once

// A real HTTP server for tests: QHttpServer on 127.0.0.1 with a port chosen by
// the system, plain http or TLS. Each request is recorded, then answered by
// the route that matches its method and path; every route can be scripted
// with fixed answers, a sequence of answers, or a handler with its own state
// (the stateful fake servers of the API clients are handlers over this).
//
//     FakeHttpServer server;
//     server.reply("POST", "/api2/ping", FakeReply::json(200, Json{{"ok", true}}));
//     server.route("POST", "/api2/put", [&store](const RecordedRequest& r) {
//         store.push_back(r.json());                    // the route's effect
//         return FakeReply::json(200, Json::object());
//     });
//     server.injectFault("POST", "/api2/put", FakeReply::status(500), FaultTiming::afterEffect);
//     ... send requests to server.url("/api2/ping") ...
//     EXPECT_EQ(server.requestsTo("/api2/put").size(), 1);
//
// Faults a route can be given (FakeReply): any status, reason phrase, headers
// (repeated ones too) and body bytes (HTML, invalid UTF-8, ...); a delay
// before the answer; no answer at all (the connection stays open until the
// client gives up or the server is destroyed); a dropped connection (closed
// without an answer) or a reset one (TCP reset without an answer); raw bytes
// written as they are (a status line of one's own, broken HTTP). injectFault
// replaces the next answers of a route, before its handler runs (the effect
// does not happen) or after (it does). resetDuringBody resets a connection
// while a request's body is still arriving (plain http): the request never
// reaches a route.
//
// Requests that match no route get 404 and are listed by unmatchedRequests().
// Everything runs on the test's thread: the answers go out while the test
// waits on its client's reply (never sleep: use waitForRequestCount or the
// client's own completion).

#include "business_logic/services/foundation/Json.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace testsupport {

using HeaderPairs = QList<QPair<QByteArray, QByteArray>>;

// One request as the server received it.
struct RecordedRequest {
    QByteArray method;   // "GET", "POST", "HEAD", ...
    QString path;        // "/api2/get-vault-data" (below the base path, when under it)
    QString basePath;    // the server's base path when the request came under it ("/1"); else empty
    QString query;       // without "?"; empty when none
    HeaderPairs headers;  // as received
    QByteArray body;     // raw bytes
    int connection = 0;  // the connection it came on: 1 for the server's first, 2 for the next, ...
    quint16 peerPort = 0;  // the client's port of that connection

    // The first value of the header named name (any case); empty when absent.
    QByteArray header(const QByteArray& name) const;
    // Every value of the header named name (any case), in order.
    QList<QByteArray> headerValues(const QByteArray& name) const;
    // The body parsed as JSON (throws when it is not JSON).
    Json json() const;
    // The keys of the body's top-level object in the order they were sent.
    QStringList jsonKeys() const;
};

// What the server does with one request.
class FakeReply {
public:
    enum class Kind { respond, noAnswer, dropConnection, resetConnection, rawBytes };

    // An answer with this status and body (Content-Type given when not empty).
    static FakeReply status(int code, QByteArray body = {}, QByteArray contentType = "application/json");
    static FakeReply json(int code, const Json& body);
    // Body text sent exactly as given, as application/json.
    static FakeReply jsonText(int code, QByteArray text);
    // Body text made of these parts one after the other, as application/json.
    // Each part goes out as it is: a large one (a stored blob shared with the
    // server's state) is never copied into one joined body.
    static FakeReply jsonParts(int code, QList<QByteArray> parts);
    static FakeReply html(int code, QByteArray page);
    // Bytes written on the connection as they are, which is then closed.
    static FakeReply rawBytes(QByteArray bytes);
    static FakeReply noAnswer();
    // The connection closed without an answer (the client reads its end).
    static FakeReply dropConnection();
    // The connection reset without an answer (TCP reset: the client's
    // reads and writes fail).
    static FakeReply resetConnection();

    // Replaces the status line's reason phrase (default: the usual one).
    FakeReply& withReason(QByteArray phrase);
    // Adds a header line (a name given twice is sent twice).
    FakeReply& withHeader(QByteArray name, QByteArray value);
    // Answers after this delay (a timer of the server).
    FakeReply& after(std::chrono::milliseconds delay);

    Kind kind() const { return m_kind; }
    int statusCode() const { return m_status; }
    // The whole body (the parts joined, the first time it is asked for).
    const QByteArray& body() const;
    qsizetype bodySize() const;
    // The body's parts when it was given in parts (jsonParts); empty otherwise.
    const QList<QByteArray>& bodyParts() const { return m_parts; }
    std::chrono::milliseconds delay() const { return m_delay; }

    // The bytes of the answer (status line, headers, Content-Length and the
    // body unless the request was HEAD), or the raw bytes.
    QByteArray wireBytes(bool headRequest) const;
    // The status line and headers of an answer (with the blank line after them).
    QByteArray head() const;

private:
    Kind m_kind = Kind::respond;
    int m_status = 200;
    QByteArray m_reason;
    HeaderPairs m_headers;
    mutable QByteArray m_body;
    // The body's parts when it was given in parts (m_body is then their join, made on demand).
    QList<QByteArray> m_parts;
    std::chrono::milliseconds m_delay{0};
};

// A request whose connection resetDuringBody reset before its body was whole.
struct CutRequest {
    QByteArray method;
    QString path;
    qint64 contentLength = 0;
    qint64 bodyBytesReceived = 0;  // when the connection was reset
};

enum class FaultTiming {
    beforeEffect,  // the route's handler is not called
    afterEffect,   // the handler runs (its effect happens), its answer is dropped
};

class FakeHttpServer {
public:
    using Handler = std::function<FakeReply(const RecordedRequest&)>;

    // Plain http.
    FakeHttpServer();
    // TLS with this server configuration (certificate, key): see TestCertificates.
    explicit FakeHttpServer(const QSslConfiguration& tls);
    ~FakeHttpServer();
    FakeHttpServer(const FakeHttpServer&) = delete;
    FakeHttpServer& operator=(const FakeHttpServer&) = delete;

    quint16 port() const;
    bool isTls() const { return m_tls; }
    // "http://127.0.0.1:<port>" (or https).
    QString origin() const;
    QUrl url(const QString& pathAndQuery = QStringLiteral("/")) const;

    // ---- a server that is not running ----
    // Stops listening and closes every open connection (held answers are
    // dropped): the clients' connections are refused, as by a stopped
    // server. restart() listens again on the same port, routes, faults and
    // records kept.
    void stop();
    void restart();

    // ---- routes (method "*" matches every method, path "*" every path) ----
    // Serves requests under this path prefix ("/1") as if it were not there
    // (their RecordedRequest::basePath tells); others are served as they come.
    void setBasePath(const QString& basePath);
    void route(const QByteArray& method, const QString& path, Handler handler);
    // Always this answer.
    void reply(const QByteArray& method, const QString& path, FakeReply reply);
    // These answers in order; the last one repeats.
    void replySequence(const QByteArray& method, const QString& path, std::vector<FakeReply> replies);
    // The next `times` requests of the route get `reply` instead of the route's answer.
    void injectFault(const QByteArray& method, const QString& path, FakeReply reply,
                     FaultTiming timing = FaultTiming::beforeEffect, int times = 1);
    // The next `times` requests of method and path whose body is longer than
    // afterBodyBytes have their connection reset once that many bytes of the
    // body arrived (and before the rest): they are listed by cutRequests(),
    // never recorded as requests nor routed. Plain http servers only
    // (std::logic_error otherwise).
    void resetDuringBody(const QByteArray& method, const QString& path, qint64 afterBodyBytes, int times = 1);

    // ---- recorder ----
    const std::vector<RecordedRequest>& requests() const { return m_requests; }
    std::vector<RecordedRequest> requestsTo(const QString& path) const;
    std::size_t requestCount() const { return m_requests.size(); }
    const std::vector<RecordedRequest>& unmatchedRequests() const { return m_unmatched; }
    const std::vector<CutRequest>& cutRequests() const { return m_cut; }
    // Connections that carried a request so far.
    int connectionCount() const;
    void clearRecordedRequests();
    // Runs the event loop until at least count requests have arrived.
    void waitForRequestCount(std::size_t count) const;
    // Requests held without an answer right now (FakeReply::noAnswer).
    std::size_t heldRequestCount() const;
    // The time spent so far handling requests once they were read (routing,
    // the route's work, writing the answer); readable from any thread.
    std::chrono::nanoseconds handlingTime() const { return std::chrono::nanoseconds(m_handlingNanos.load()); }
    // The time spent so far by the HTTP layer between the last byte of a
    // request's body and its handling (building the request from the bytes
    // read); plain servers only, readable from any thread.
    std::chrono::nanoseconds requestAssemblyTime() const { return std::chrono::nanoseconds(m_assemblyNanos.load()); }

    struct Private;

private:
    void start(const QSslConfiguration* tls);

    bool m_tls = false;
    // The port while stopped; 0 while listening.
    quint16 m_stoppedPort = 0;
    std::atomic<int64_t> m_handlingNanos{0};
    std::atomic<int64_t> m_assemblyNanos{0};
    std::vector<RecordedRequest> m_requests;
    std::vector<RecordedRequest> m_unmatched;
    std::vector<CutRequest> m_cut;
    std::unique_ptr<Private> d;
};

}  // namespace testsupport
