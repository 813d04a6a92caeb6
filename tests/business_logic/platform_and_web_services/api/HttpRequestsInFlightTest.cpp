// The end of the run's requests: those still waiting for an answer (a GET
// through the network manager, a POST on its own connection) fail as
// cancelled and their callers go on, also a caller that tries again
// meanwhile; nothing of the end stays for later requests.

#include "business_logic/platform_and_web_services/api/HttpRequestsInFlight.h"

#include "business_logic/platform_and_web_services/api/HttpClient.h"
#include "business_logic/platform_and_web_services/api/HttpTransportError.h"
#include "support/AsyncTestSupport.h"
#include "support/FakeHttpServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

using testsupport::FakeHttpServer;
using testsupport::FakeReply;

namespace http_requests_in_flight_test {

// Time-outs far beyond the test: only the end ends the silent requests.
std::shared_ptr<HttpClient> patientClient() {
    HttpClientOptions options;
    options.connectTimeout = std::chrono::minutes(5);
    options.inactivityTimeout = std::chrono::minutes(5);
    return HttpClient::create(options);
}

HttpClientRequest requestTo(QByteArray method, const QUrl& url) {
    HttpClientRequest request;
    request.method = std::move(method);
    request.url = url;
    if (request.method == "POST") request.body = QByteArrayLiteral("{}");
    return request;
}

struct Outcome {
    std::vector<std::optional<ServerUnreachableError::Reason>> failures;  // nullopt: another failure
    bool done = false;
};

// Sends the request, and once more after a failure (a caller that tries again).
QCoro::Task<> sendTrying(std::shared_ptr<HttpClient> client, HttpClientRequest request, int attempts,
                         Outcome& outcome) {
    for (int attempt = 0; attempt < attempts; ++attempt) {
        try {
            QCoro::Task<HttpClientResponse> sending = client->send(request);
            co_await std::move(sending);
        } catch (const ServerUnreachableError& e) {
            outcome.failures.push_back(e.reason());
        } catch (...) {
            outcome.failures.push_back(std::nullopt);
        }
    }
    outcome.done = true;
}

TEST(HttpRequestsInFlightTest, TheEndCancelsTheWaitingRequestsAndTheirCallersGoOn) {
    FakeHttpServer server;
    server.reply("GET", "/silent", FakeReply::noAnswer());
    server.reply("POST", "/silent", FakeReply::noAnswer());
    server.reply("GET", "/answered", FakeReply::jsonText(200, "{}"));
    const std::shared_ptr<HttpClient> client = patientClient();

    Outcome get;
    Outcome post;
    QCoro::Task<> getting = sendTrying(client, requestTo("GET", server.url(QStringLiteral("/silent"))), 1, get);
    QCoro::Task<> posting = sendTrying(client, requestTo("POST", server.url(QStringLiteral("/silent"))), 2, post);
    testsupport::spinUntil([&] { return server.requestCount() == 2; });
    ASSERT_EQ(HttpRequestInFlight::count(), 2);

    EXPECT_TRUE(endHttpRequestsInFlight(std::chrono::minutes(2)));
    EXPECT_TRUE(get.done);
    EXPECT_TRUE(post.done);
    using Reason = ServerUnreachableError::Reason;
    EXPECT_EQ(get.failures, (std::vector<std::optional<Reason>>{Reason::cancelled}));
    // The second attempt, started during the end, is cancelled too.
    EXPECT_EQ(post.failures, (std::vector<std::optional<Reason>>{Reason::cancelled, Reason::cancelled}));
    EXPECT_EQ(HttpRequestInFlight::count(), 0);

    // Nothing waits: the end is over at once; later requests are answered.
    EXPECT_TRUE(endHttpRequestsInFlight(std::chrono::milliseconds(0)));
    const HttpClientResponse answer =
        testsupport::runTask(client->send(requestTo("GET", server.url(QStringLiteral("/answered")))));
    EXPECT_EQ(answer.statusCode, 200);
}

// The same cancellation while the run goes on (the user stops waiting, or the
// end has begun): the waiting requests fail as cancelled at once, a retry
// while it lives too; once it is gone, requests are answered again.
TEST(HttpRequestsInFlightTest, ACancellationEndsTheWaitingRequestsAndThoseStartedWhileItLives) {
    FakeHttpServer server;
    server.reply("POST", "/silent", FakeReply::noAnswer());
    server.reply("GET", "/answered", FakeReply::jsonText(200, "{}"));
    const std::shared_ptr<HttpClient> client = patientClient();

    Outcome post;
    QCoro::Task<> posting = sendTrying(client, requestTo("POST", server.url(QStringLiteral("/silent"))), 2, post);
    testsupport::spinUntil([&] { return server.requestCount() == 1; });
    ASSERT_EQ(HttpRequestInFlight::count(), 1);
    {
        const HttpRequestsCancellation cancellation;
        EXPECT_FALSE(post.done);  // the caller goes on from the event loop, never inside the cancellation
        testsupport::spinUntil([&] { return post.done; });
        using Reason = ServerUnreachableError::Reason;
        EXPECT_EQ(post.failures, (std::vector<std::optional<Reason>>{Reason::cancelled, Reason::cancelled}));
        EXPECT_EQ(HttpRequestInFlight::count(), 0);
    }
    const HttpClientResponse answer =
        testsupport::runTask(client->send(requestTo("GET", server.url(QStringLiteral("/answered")))));
    EXPECT_EQ(answer.statusCode, 200);
}

}  // namespace http_requests_in_flight_test
