// Nagle's algorithm turned off on the connections of large uploads.

#include "business_logic/platform_and_web_services/api/TcpLowDelay.h"

#include "business_logic/platform_and_web_services/api/HttpClient.h"
#include "support/AsyncTestSupport.h"
#include "support/FakeHttpServer.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <memory>
#include <vector>

using testsupport::FakeHttpServer;
using testsupport::FakeReply;

namespace {

bool lowDelayOn(qintptr fd) {
    int on = -1;
    socklen_t size = sizeof on;
    EXPECT_EQ(getsockopt(static_cast<int>(fd), IPPROTO_TCP, TCP_NODELAY, &on, &size), 0);
    return on != 0;
}

// The TCP_NODELAY option of every socket of this process connected to port.
std::vector<bool> lowDelayOfConnectionsTo(quint16 port) {
    std::vector<bool> found;
    for (int fd = 0; fd < 4096; ++fd) {
        sockaddr_storage peer{};
        socklen_t size = sizeof peer;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0 || peer.ss_family != AF_INET) continue;
        if (ntohs(reinterpret_cast<const sockaddr_in*>(&peer)->sin_port) != port) continue;
        found.push_back(lowDelayOn(fd));
    }
    return found;
}

TEST(TcpLowDelayTest, turnsTheOptionOnOnlyForConnectionsToThePort) {
    QTcpServer first;
    QTcpServer second;
    ASSERT_TRUE(first.listen(QHostAddress::LocalHost, 0));
    ASSERT_TRUE(second.listen(QHostAddress::LocalHost, 0));
    QTcpSocket toFirst;
    QTcpSocket alsoToFirst;
    QTcpSocket toSecond;
    toFirst.connectToHost(QHostAddress::LocalHost, first.serverPort());
    alsoToFirst.connectToHost(QHostAddress::LocalHost, first.serverPort());
    toSecond.connectToHost(QHostAddress::LocalHost, second.serverPort());
    for (QTcpSocket* socket : {&toFirst, &alsoToFirst, &toSecond}) ASSERT_TRUE(socket->waitForConnected(5000));
    ASSERT_TRUE(first.waitForNewConnection(5000));
    std::unique_ptr<QTcpSocket> accepted(first.nextPendingConnection());
    alsoToFirst.setSocketOption(QAbstractSocket::LowDelayOption, 1);

    // The second one had it already; the server's own side (peer: a client port) is left alone.
    EXPECT_EQ(TcpLowDelay::applyToConnectionsTo(first.serverPort()), 1);
    EXPECT_TRUE(lowDelayOn(toFirst.socketDescriptor()));
    EXPECT_TRUE(lowDelayOn(alsoToFirst.socketDescriptor()));
    EXPECT_FALSE(lowDelayOn(toSecond.socketDescriptor()));
    EXPECT_FALSE(lowDelayOn(accepted->socketDescriptor()));
    EXPECT_EQ(TcpLowDelay::applyToConnectionsTo(first.serverPort()), 0);
    EXPECT_EQ(TcpLowDelay::applyToConnectionsTo(0), 0);
}

TEST(TcpLowDelayTest, aLargeUploadLeavesItsConnectionWithoutNagle) {
    struct Case {
        qsizetype bodySize;
        bool lowDelay;
    };
    for (const Case& c : {Case{1000, false}, Case{200'000, true}}) {
        SCOPED_TRACE(c.bodySize);
        FakeHttpServer server;
        server.reply("POST", "/upload", FakeReply::jsonText(200, "{}"));
        HttpClientOptions options;
        const std::shared_ptr<HttpClient> client = HttpClient::create(options);
        HttpClientRequest request;
        request.method = "POST";
        request.url = QUrl(server.url("/upload"));
        request.headers = {{"Content-Type", "application/octet-stream"}};
        request.body = QByteArray(c.bodySize, 'x');
        EXPECT_EQ(testsupport::runTask(client->send(request)).statusCode, 200);
        // The connection stays open for the next request.
        EXPECT_EQ(lowDelayOfConnectionsTo(static_cast<quint16>(request.url.port())), std::vector<bool>{c.lowDelay});
    }
}

}  // namespace
