// Requests that change something (POST and every method but GET and HEAD)
// through HttpClient: sent once on a connection of their own, whatever
// happens to that connection; their answers read whatever their framing.

#include "business_logic/platform_and_web_services/api/HttpSingleRequestConnection.h"

#include "business_logic/platform_and_web_services/api/HttpClient.h"
#include "business_logic/platform_and_web_services/api/HttpTransportError.h"
#include "support/AsyncTestSupport.h"
#include "support/FakeHttpServer.h"
#include "support/RecordingTestProxy.h"
#include "support/TestCertificates.h"

#include <QPointer>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

using testsupport::FakeHttpServer;
using testsupport::FakeReply;
using testsupport::FaultTiming;
using testsupport::RecordedRequest;
using testsupport::TestCertificates;

namespace {

std::shared_ptr<HttpClient> singleRequestClient(QString proxyText = QStringLiteral("DIRECT")) {
    HttpClientOptions options;
    options.connectTimeout = std::chrono::seconds(10);
    options.inactivityTimeout = std::chrono::seconds(10);
    options.sslConfiguration = TestCertificates::shared().clientConfigurationTrustingAuthority();
    options.proxyTextForUrl = [proxyText](const QUrl&) { return proxyText; };
    return HttpClient::create(options);
}

HttpClientRequest singleRequestPost(const QUrl& url, QByteArray body) {
    HttpClientRequest request;
    request.method = "POST";
    request.url = url;
    request.headers = {{"content-type", "application/json"}};
    request.body = std::move(body);
    return request;
}

std::exception_ptr singleRequestFailure(const std::shared_ptr<HttpClient>& client, HttpClientRequest request) {
    try {
        testsupport::runTask(client->send(std::move(request)));
    } catch (...) {
        return std::current_exception();
    }
    ADD_FAILURE() << "no failure";
    return nullptr;
}

std::optional<ServerUnreachableError::Reason> unreachableReason(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const ServerUnreachableError& e) {
        return e.reason();
    } catch (const std::exception& e) {
        ADD_FAILURE() << typeid(e).name() << ": " << e.what();
    }
    return std::nullopt;
}

// A body large enough to be still on its way when the server resets the
// connection after its first bytes.
QByteArray largeSingleRequestBody() {
    QByteArray body(8 * 1024 * 1024, 'x');
    body.front() = '"';
    body.back() = '"';
    return body;
}

struct SentOnceCase {
    const char* name;
    bool plainOnly;  // the reset in the middle of a body is a plain http fault
    std::function<void(FakeHttpServer&)> arrange;
    int stored;           // times the route made its effect
    std::size_t routed;   // whole requests the route received
    std::size_t cut;      // requests reset in the middle of their body
};

class SingleRequestSentOnceTest : public ::testing::TestWithParam<bool> {};

// The reset cases: after the body was read and before the answer, after the
// route applied the request, during the body, and on a connection following
// kept-alive ones. Each request reaches the server once and fails with
// "connection closed"; the same request sent again by its caller goes
// through, once.
TEST_P(SingleRequestSentOnceTest, aConnectionLostOnceTheRequestLeftFailsItAndItIsNeverSentAgain) {
    const bool tls = GetParam();
    const QString path = QStringLiteral("/api2/update-perso-vault-events");
    const std::vector<SentOnceCase> cases = {
        {"closed before the answer", false,
         [path](FakeHttpServer& s) { s.injectFault("POST", path, FakeReply::dropConnection()); }, 0, 1, 0},
        {"reset before the answer", false,
         [path](FakeHttpServer& s) { s.injectFault("POST", path, FakeReply::resetConnection()); }, 0, 1, 0},
        {"closed after applying", false,
         [path](FakeHttpServer& s) { s.injectFault("POST", path, FakeReply::dropConnection(), FaultTiming::afterEffect); },
         1, 1, 0},
        {"reset after applying", false,
         [path](FakeHttpServer& s) { s.injectFault("POST", path, FakeReply::resetConnection(), FaultTiming::afterEffect); },
         1, 1, 0},
        {"reset during the body", true, [path](FakeHttpServer& s) { s.resetDuringBody("POST", path, 64 * 1024); }, 0, 0,
         1},
    };
    for (const SentOnceCase& c : cases) {
        if (tls && c.plainOnly) continue;
        SCOPED_TRACE(c.name);
        auto server = tls ? std::make_unique<FakeHttpServer>(TestCertificates::shared().serverConfiguration())
                          : std::make_unique<FakeHttpServer>();
        int stored = 0;
        server->route("POST", path, [&stored](const RecordedRequest&) {
            ++stored;
            return FakeReply::jsonText(200, "{}");
        });
        const auto client = singleRequestClient();
        const QUrl url = server->url(path);
        c.arrange(*server);

        const std::exception_ptr error = singleRequestFailure(client, singleRequestPost(url, largeSingleRequestBody()));
        EXPECT_EQ(unreachableReason(error), ServerUnreachableError::Reason::connectionClosed);
        EXPECT_EQ(stored, c.stored);
        EXPECT_EQ(server->requestsTo(path).size(), c.routed);
        ASSERT_EQ(server->cutRequests().size(), c.cut);
        if (c.cut) {
            EXPECT_LT(server->cutRequests()[0].bodyBytesReceived, server->cutRequests()[0].contentLength);
        }

        const HttpClientResponse again = testsupport::runTask(client->send(singleRequestPost(url, "{}")));
        EXPECT_EQ(again.statusCode, 200);
        EXPECT_EQ(stored, c.stored + 1);
        EXPECT_EQ(server->requestsTo(path).size(), c.routed + 1);
    }
}

// A kept-alive connection (of GET requests) never carries a POST, nor does a
// POST's connection carry the next one: resetting a POST's connection loses
// that POST alone, once.
TEST_P(SingleRequestSentOnceTest, aPostNeverRidesAKeptAliveConnection) {
    auto server = GetParam() ? std::make_unique<FakeHttpServer>(TestCertificates::shared().serverConfiguration())
                             : std::make_unique<FakeHttpServer>();
    int stored = 0;
    server->route("POST", "/store", [&stored](const RecordedRequest&) {
        ++stored;
        return FakeReply::jsonText(200, "{}");
    });
    server->reply("GET", "/status", FakeReply::jsonText(200, "{}"));
    const auto client = singleRequestClient();
    HttpClientRequest get;
    get.url = server->url(QStringLiteral("/status"));
    const QUrl store = server->url(QStringLiteral("/store"));

    testsupport::runTask(client->send(get));
    testsupport::runTask(client->send(get));
    testsupport::runTask(client->send(singleRequestPost(store, "{}")));
    server->injectFault("POST", "/store", FakeReply::resetConnection(), FaultTiming::afterEffect);
    const std::exception_ptr error = singleRequestFailure(client, singleRequestPost(store, "{}"));
    EXPECT_EQ(unreachableReason(error), ServerUnreachableError::Reason::connectionClosed);
    testsupport::runTask(client->send(get));

    EXPECT_EQ(stored, 2);
    const std::vector<RecordedRequest>& requests = server->requests();
    ASSERT_EQ(requests.size(), 5u);
    std::vector<int> connections;
    for (const RecordedRequest& request : requests) connections.push_back(request.connection);
    EXPECT_EQ(connections[1], connections[0]);  // GET: kept alive
    EXPECT_EQ(connections[4], connections[0]);
    EXPECT_EQ(connections[2], 2);  // each POST: a connection of its own
    EXPECT_EQ(connections[3], 3);
    EXPECT_EQ(requests[2].header("connection"), "close");
}

INSTANTIATE_TEST_SUITE_P(PlainAndTls, SingleRequestSentOnceTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "tls" : "plain"; });

TEST(SingleRequestConnectionTest, theRequestGoesOutWithItsOwnFramingAndTheCallersHeaders) {
    for (const bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "tls" : "plain");
        auto server = tls ? std::make_unique<FakeHttpServer>(TestCertificates::shared().serverConfiguration())
                          : std::make_unique<FakeHttpServer>();
        server->reply("*", "/put", FakeReply::jsonText(200, "{}"));
        const auto client = singleRequestClient();
        QByteArray body(3 * 1024 * 1024 + 17, '\0');
        for (qsizetype i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + (i * 7) % 26);
        HttpClientRequest request = singleRequestPost(server->url(QStringLiteral("/put?a=1&b=2")), body);
        request.headers.append(qMakePair(QByteArray("X-First"), QByteArray("1")));
        // The connection's own headers are not the caller's to give.
        request.headers.append(qMakePair(QByteArray("Connection"), QByteArray("keep-alive")));
        request.headers.append(qMakePair(QByteArray("Content-Length"), QByteArray("5")));
        EXPECT_EQ(testsupport::runTask(client->send(request)).statusCode, 200);
        HttpClientRequest deletion;
        deletion.method = "DELETE";
        deletion.url = server->url(QStringLiteral("/put"));
        EXPECT_EQ(testsupport::runTask(client->send(deletion)).statusCode, 200);

        ASSERT_EQ(server->requests().size(), 2u);
        const RecordedRequest& post = server->requests()[0];
        EXPECT_EQ(post.method, "POST");
        EXPECT_EQ(post.path, QStringLiteral("/put"));
        EXPECT_EQ(post.query, QStringLiteral("a=1&b=2"));
        EXPECT_EQ(post.body, body);
        EXPECT_EQ(post.header("host"), "127.0.0.1:" + QByteArray::number(server->port()));
        EXPECT_EQ(post.headerValues("content-length"), QList<QByteArray>{QByteArray::number(body.size())});
        EXPECT_EQ(post.headerValues("connection"), QList<QByteArray>{"close"});
        EXPECT_EQ(post.header("content-type"), "application/json");
        EXPECT_EQ(post.header("x-first"), "1");
        EXPECT_EQ(post.header("user-agent"), "Mozilla/5.0");
        EXPECT_TRUE(post.header("accept-encoding").isEmpty());  // answers come uncompressed
        EXPECT_EQ(server->requests()[1].method, "DELETE");
        EXPECT_TRUE(server->requests()[1].body.isEmpty());
    }
}

// The answer as the server wrote it (FakeReply::rawBytes: the bytes, then the
// connection closed).
struct AnswerCase {
    const char* name;
    QByteArray wire;
    int status;
    QString reason;
    QByteArray body;
    HttpHeaderList headers;
};

TEST(SingleRequestConnectionTest, answersAreReadWhateverTheirFraming) {
    const std::vector<AnswerCase> cases = {
        {"length", "HTTP/1.1 201 Made It\r\nContent-Length: 5\r\n\r\nhello", 201, "Made It", "hello",
         {{"Content-Length", "5"}}},
        {"bytes after the answer are not read", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nokMORE", 200, "OK", "ok",
         {{"Content-Length", "2"}}},
        {"chunked, with an extension and a trailer",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4;name=x\r\nWiki\r\nA\r\npedia in 1\r\n"
         "0\r\nTrailer: t\r\n\r\n",
         200, "OK", "Wikipedia in 1", {{"Transfer-Encoding", "chunked"}}},
        {"until the connection ends", "HTTP/1.0 200 OK\r\n\r\nuntil the end", 200, "OK", "until the end", {}},
        {"interim answers skipped",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\nX-Interim: 1\r\n\r\n"
         "HTTP/1.1 409 Conflict\r\nContent-Length: 2\r\n\r\n{}",
         409, "Conflict", "{}", {{"Content-Length", "2"}}},
        {"a header sent twice appears twice",
         "HTTP/1.1 200 OK\r\nX-Twice: 1\r\nX-Twice: 2\r\nContent-Length: 0\r\n\r\n", 200, "OK", "",
         {{"X-Twice", "1"}, {"X-Twice", "2"}, {"Content-Length", "0"}}},
        {"a header on two lines", "HTTP/1.1 200 OK\r\nX-Long: a\r\n\tb\r\nContent-Length: 0\r\n\r\n", 200, "OK", "",
         {{"X-Long", "a b"}, {"Content-Length", "0"}}},
        {"no reason, lines ending with LF alone", "HTTP/1.1 200\nContent-Length: 2\n\nok", 200, "", "ok",
         {{"Content-Length", "2"}}},
        {"a reason in Latin-1", "HTTP/1.1 404 Zo\xe9 \r\nContent-Length: 0\r\n\r\n", 404, QStringLiteral(u"Zo\u00e9 "),
         "", {{"Content-Length", "0"}}},
        {"no body for 204", "HTTP/1.1 204 No Content\r\n\r\n", 204, "No Content", "", {}},
        {"401 and 407 are answers", "HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 2\r\n\r\n{}", 407,
         "Proxy Authentication Required", "{}", {{"Content-Length", "2"}}},
    };
    FakeHttpServer server;
    const auto client = singleRequestClient();
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        server.reply("POST", "/answer", FakeReply::rawBytes(c.wire));
        const HttpClientResponse response =
            testsupport::runTask(client->send(singleRequestPost(server.url(QStringLiteral("/answer")), "{}")));
        EXPECT_EQ(response.statusCode, c.status);
        EXPECT_EQ(response.reasonPhrase, c.reason);
        EXPECT_EQ(response.body, c.body);
        EXPECT_EQ(response.headers, c.headers);
    }
}

// An answer of megabytes, much more than one turn of the event loop takes
// from the connection, arrives whole and in order whatever its framing, over
// plain http and TLS, the server closing the connection as soon as it is
// written; cut short, it is still lost like any cut answer.
TEST(SingleRequestConnectionTest, aLargeAnswerArrivesWholeWhateverItsFraming) {
    QByteArray body(6 * 1024 * 1024 + 13, '\0');
    for (qsizetype i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + (i / 7 + i) % 26);
    QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (qsizetype at = 0; at < body.size(); at += 100'000) {
        const QByteArray chunk = body.mid(at, 100'000);
        chunked += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
    }
    const QByteArray length = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
    struct Case {
        const char* name;
        QByteArray wire;
        bool whole;
    };
    const std::vector<Case> cases = {
        {"length", length + body, true},
        {"chunked", chunked + "0\r\n\r\n", true},
        {"until the connection ends", "HTTP/1.0 200 OK\r\n\r\n" + body, true},
        {"length, cut short", length + body.first(body.size() - 1), false},
        {"chunked, cut before the last chunk", chunked, false},
    };
    for (const bool tls : {false, true}) {
        auto server = tls ? std::make_unique<FakeHttpServer>(TestCertificates::shared().serverConfiguration())
                          : std::make_unique<FakeHttpServer>();
        const auto client = singleRequestClient();
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(tls ? "tls, " : "plain, ") + c.name);
            server->reply("POST", "/answer", FakeReply::rawBytes(c.wire));
            const HttpClientRequest request = singleRequestPost(server->url(QStringLiteral("/answer")), "{}");
            if (!c.whole) {
                EXPECT_EQ(unreachableReason(singleRequestFailure(client, request)),
                          ServerUnreachableError::Reason::connectionClosed);
                continue;
            }
            const HttpClientResponse response = testsupport::runTask(client->send(request));
            EXPECT_EQ(response.statusCode, 200);
            EXPECT_EQ(response.body.size(), body.size());
            EXPECT_TRUE(response.body == body);
        }
    }
}

TEST(SingleRequestConnectionTest, unreadableOrCutAnswersAreTypedErrors) {
    struct Case {
        const char* name;
        QByteArray wire;
        std::optional<ServerUnreachableError::Reason> unreachable;  // none: HttpProtocolError
    };
    const auto closed = ServerUnreachableError::Reason::connectionClosed;
    const std::vector<Case> cases = {
        {"not HTTP", "NOT HTTP AT ALL\r\n\r\n", std::nullopt},
        {"no status", "HTTP/1.1 abc\r\n\r\n", std::nullopt},
        {"another version", "HTTP/2 200\r\n\r\n", std::nullopt},
        {"status below 100", "HTTP/1.1 099 Low\r\n\r\n", std::nullopt},
        {"switching protocols", "HTTP/1.1 101 Switching Protocols\r\nUpgrade: x\r\n\r\n", std::nullopt},
        {"a header without a colon", "HTTP/1.1 200 OK\r\nBroken\r\n\r\n", std::nullopt},
        {"a header name with a blank", "HTTP/1.1 200 OK\r\nBad Name: x\r\nContent-Length: 0\r\n\r\n", std::nullopt},
        {"a continuation line first", "HTTP/1.1 200 OK\r\n folded\r\n\r\n", std::nullopt},
        {"two different lengths", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nok", std::nullopt},
        {"a length that is no number", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\nok", std::nullopt},
        {"a coding other than chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n",
         std::nullopt},
        {"a bad chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", std::nullopt},
        {"a chunk longer than said", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n0\r\n\r\n",
         std::nullopt},
        {"a compressed body", "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 2\r\n\r\nxx", std::nullopt},
        {"a head of many short lines beyond 256 KiB",
         "HTTP/1.1 200 OK\r\n" + QByteArray("X-Many: 0123456789\r\n").repeated(20'000) + "Content-Length: 0\r\n\r\n",
         std::nullopt},
        {"one header line beyond 256 KiB", "HTTP/1.1 200 OK\r\nX-Long: " + QByteArray(300'000, 'a'), std::nullopt},
        {"cut in the head", "HTTP/1.1 200 OK\r\nContent-", closed},
        {"cut in the body", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", closed},
        {"cut in a chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nWi", closed},
        {"nothing at all", "", closed},
    };
    FakeHttpServer server;
    const auto client = singleRequestClient();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.reply("POST", "/answer", FakeReply::rawBytes(c.wire));
        const std::exception_ptr error =
            singleRequestFailure(client, singleRequestPost(server.url(QStringLiteral("/answer")), "{}"));
        if (!error) continue;
        if (c.unreachable) {
            EXPECT_EQ(unreachableReason(error), c.unreachable);
        } else {
            EXPECT_THROW(std::rethrow_exception(error), HttpProtocolError);
        }
    }
}

// How a raw server ends its connection once its answer is on its way.
enum class AnswerEnding {
    close,            // the server closes (over TLS: close_notify first)
    reset,            // a TCP reset
    closeUnnotified,  // TLS: the TCP connection closed without close_notify
};

// A server on 127.0.0.1, plain or TLS, that reads one request (its body "{}"),
// writes the given bytes and ends the connection as told.
class EndingAnswerServer {
public:
    EndingAnswerServer(bool tls, QByteArray wire, AnswerEnding ending)
        : m_tls(tls), m_wire(std::move(wire)), m_ending(ending) {
        if (tls) {
            auto server = std::make_unique<QSslServer>();
            server->setSslConfiguration(TestCertificates::shared().serverConfiguration());
            m_server = std::move(server);
        } else {
            m_server = std::make_unique<QTcpServer>();
        }
        EXPECT_TRUE(m_server->listen(QHostAddress::LocalHost, 0));
        QObject::connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, [this] {
            while (QTcpSocket* socket = m_server->nextPendingConnection()) serve(socket);
        });
    }

    QUrl url() const {
        return QUrl(QStringLiteral("%1://127.0.0.1:%2/answer")
                        .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"))
                        .arg(m_server->serverPort()));
    }

private:
    void serve(QTcpSocket* socket) {
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // The whole request is read first: closing with bytes unread would reset the connection.
        QObject::connect(socket, &QIODevice::readyRead, socket, [this, socket] {
            m_request += socket->readAll();
            if (!m_request.endsWith("\r\n\r\n{}")) return;
            socket->write(m_wire);
            socket->flush();
            EXPECT_EQ(socket->bytesToWrite(), 0);
            if (m_tls) {
                EXPECT_EQ(static_cast<QSslSocket*>(socket)->encryptedBytesToWrite(), 0);
            }
            const int fd = static_cast<int>(socket->socketDescriptor());
            switch (m_ending) {
            case AnswerEnding::close: socket->disconnectFromHost(); break;
            case AnswerEnding::reset: {
                const linger immediately{1, 0};
                ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &immediately, sizeof immediately);
                socket->abort();
                break;
            }
            case AnswerEnding::closeUnnotified: ::shutdown(fd, SHUT_WR); break;
            }
        });
    }

    bool m_tls;
    QByteArray m_wire;
    AnswerEnding m_ending;
    QByteArray m_request;
    std::unique_ptr<QTcpServer> m_server;
};

// An answer cut short is never taken for a whole one, whatever ends the
// connection: one framed by the end of the connection is whole after the
// server's own close alone (over TLS, after its close_notify); one framed by
// its length or its chunks, once they are all there.
TEST(SingleRequestConnectionTest, aCutAnswerIsNeverTakenForAWholeOne) {
    struct Case {
        const char* name;
        bool tls;
        QByteArray wire;
        AnswerEnding ending;
        std::optional<QByteArray> body;  // none: the connection counts as lost
    };
    const QByteArray untilClose = "HTTP/1.0 200 OK\r\n\r\nuntil the end";
    const QByteArray lengthWhole = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello";
    const QByteArray lengthCut = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhello";
    const QByteArray chunksWhole = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nWiki\r\n0\r\n\r\n";
    const QByteArray chunksCut = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nWiki\r\n";
    const std::vector<Case> cases = {
        {"until the end, closed", false, untilClose, AnswerEnding::close, "until the end"},
        {"until the end, reset", false, untilClose, AnswerEnding::reset, std::nullopt},
        {"until the end, closed after close_notify", true, untilClose, AnswerEnding::close, "until the end"},
        {"until the end, closed without close_notify", true, untilClose, AnswerEnding::closeUnnotified, std::nullopt},
        {"until the end, reset, tls", true, untilClose, AnswerEnding::reset, std::nullopt},
        {"length, whole, then reset", false, lengthWhole, AnswerEnding::reset, "hello"},
        {"length cut short, reset", false, lengthCut, AnswerEnding::reset, std::nullopt},
        {"length cut short, closed without close_notify", true, lengthCut, AnswerEnding::closeUnnotified,
         std::nullopt},
        {"chunks, whole, closed without close_notify", true, chunksWhole, AnswerEnding::closeUnnotified, "Wiki"},
        {"chunks cut before the last one, reset", false, chunksCut, AnswerEnding::reset, std::nullopt},
        {"chunks cut before the last one, closed without close_notify", true, chunksCut,
         AnswerEnding::closeUnnotified, std::nullopt},
    };
    const auto client = singleRequestClient();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EndingAnswerServer server(c.tls, c.wire, c.ending);
        if (c.body) {
            const HttpClientResponse response = testsupport::runTask(client->send(singleRequestPost(server.url(), "{}")));
            EXPECT_EQ(response.statusCode, 200);
            EXPECT_EQ(response.body, *c.body);
        } else {
            EXPECT_EQ(unreachableReason(singleRequestFailure(client, singleRequestPost(server.url(), "{}"))),
                      ServerUnreachableError::Reason::connectionClosed);
        }
    }
}

// A head whose short lines each arrive on their own (one write per turn of the
// event loop) is still counted whole: past 256 KiB the answer is refused.
TEST(SingleRequestConnectionTest, aHeadArrivingLineByLineIsLimitedWhole) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const QByteArray line = "X-Many: 0123456789\r\n";
    const int lines = 20'000;  // about 420 KB
    int written = 0;
    QTimer pace;
    pace.setInterval(0);
    QPointer<QTcpSocket> peer;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        peer = server.nextPendingConnection();
        peer->write("HTTP/1.1 200 OK\r\n");
        pace.start();
    });
    QObject::connect(&pace, &QTimer::timeout, [&] {
        if (!peer || peer->state() != QAbstractSocket::ConnectedState || written == lines) {
            pace.stop();
            if (peer && written == lines) peer->write("Content-Length: 0\r\n\r\n");
            return;
        }
        peer->write(line);
        peer->flush();
        ++written;
    });
    const auto client = singleRequestClient();
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/answer").arg(server.serverPort()));
    const std::exception_ptr error = singleRequestFailure(client, singleRequestPost(url, "{}"));
    ASSERT_TRUE(error);
    EXPECT_THROW(std::rethrow_exception(error), HttpProtocolError);
    EXPECT_LT(written, lines);
}

// The TCP_NODELAY option of this process's socket whose own port is localPort.
std::optional<bool> lowDelayOfSocketAt(quint16 localPort) {
    for (int fd = 0; fd < 4096; ++fd) {
        sockaddr_storage own{};
        socklen_t size = sizeof own;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&own), &size) != 0 || own.ss_family != AF_INET) continue;
        if (ntohs(reinterpret_cast<const sockaddr_in*>(&own)->sin_port) != localPort) continue;
        int on = 0;
        socklen_t onSize = sizeof on;
        if (getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, &onSize) != 0) return std::nullopt;
        return on != 0;
    }
    return std::nullopt;
}

// Nagle's algorithm is off on a POST's own connection, and only there: the
// kept-alive connection of GET requests to the same server and another
// socket of the process connected to it keep it on.
TEST(SingleRequestConnectionTest, aPostsConnectionAloneHasNagleOff) {
    FakeHttpServer server;
    std::optional<bool> postLowDelay;
    server.route("POST", "/upload", [&postLowDelay](const RecordedRequest& request) {
        postLowDelay = lowDelayOfSocketAt(request.peerPort);
        return FakeReply::jsonText(200, "{}");
    });
    server.reply("GET", "/status", FakeReply::jsonText(200, "{}"));
    QTcpSocket other;
    other.connectToHost(QHostAddress::LocalHost, server.port());
    ASSERT_TRUE(other.waitForConnected(5000));
    const auto client = singleRequestClient();
    HttpClientRequest get;
    get.url = server.url(QStringLiteral("/status"));
    testsupport::runTask(client->send(get));

    testsupport::runTask(client->send(singleRequestPost(server.url(QStringLiteral("/upload")), QByteArray(200'000, 'x'))));

    EXPECT_EQ(postLowDelay, true);
    EXPECT_EQ(lowDelayOfSocketAt(server.requestsTo(QStringLiteral("/status")).at(0).peerPort), false);
    EXPECT_EQ(lowDelayOfSocketAt(other.localPort()), false);
}

TEST(SingleRequestConnectionTest, proxiesCarryThePostOnce) {
    FakeHttpServer plain;
    FakeHttpServer secure(TestCertificates::shared().serverConfiguration());
    plain.reply("POST", "/p", FakeReply::jsonText(200, R"({"tls":false})"));
    secure.reply("POST", "/s", FakeReply::jsonText(200, R"({"tls":true})"));
    testsupport::RecordingTestProxy proxy;
    proxy.requireCredentials("alice", "pa:ss@word");
    const auto client = singleRequestClient(proxy.proxyText(QStringLiteral("alice"), QStringLiteral("pa:ss@word")));
    const QByteArray authorization = "Basic " + QByteArray("alice:pa:ss@word").toBase64();

    // Plain http: the absolute form, the credentials with it.
    const HttpClientResponse viaAbsoluteForm =
        testsupport::runTask(client->send(singleRequestPost(plain.url(QStringLiteral("/p?q=1")), "{}")));
    EXPECT_EQ(viaAbsoluteForm.body, QByteArray(R"({"tls":false})"));
    ASSERT_EQ(proxy.requests().size(), 1u);
    EXPECT_EQ(proxy.requests()[0].method, "POST");
    EXPECT_EQ(proxy.requests()[0].target, plain.url(QStringLiteral("/p?q=1")).toEncoded());
    EXPECT_EQ(proxy.requests()[0].header("Proxy-Authorization"), authorization);
    EXPECT_EQ(plain.requests().size(), 1u);

    // https: a tunnel, the credentials given when the proxy asks for them.
    const HttpClientResponse viaTunnel =
        testsupport::runTask(client->send(singleRequestPost(secure.url(QStringLiteral("/s")), "{}")));
    EXPECT_EQ(viaTunnel.body, QByteArray(R"({"tls":true})"));
    ASSERT_GE(proxy.requests().size(), 2u);
    EXPECT_EQ(proxy.requests().back().method, "CONNECT");
    EXPECT_EQ(proxy.requests().back().target, "127.0.0.1:" + QByteArray::number(secure.port()));
    EXPECT_EQ(proxy.requests().back().header("Proxy-Authorization"), authorization);
    EXPECT_EQ(secure.requests().size(), 1u);

    // Without the credentials the tunnel is refused.
    const auto refused = singleRequestClient(proxy.proxyText());
    EXPECT_EQ(unreachableReason(singleRequestFailure(refused, singleRequestPost(secure.url(QStringLiteral("/s")), "{}"))),
              ServerUnreachableError::Reason::proxyAuthenticationFailed);
    EXPECT_EQ(secure.requests().size(), 1u);
}

}  // namespace
