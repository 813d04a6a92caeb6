// The test harness itself, checked against the HTTP client of the layer:
// every scripted fault does what it says with this Qt.

#include "support/FakeHttpServer.h"

#include "business_logic/platform_and_web_services/api/HttpClient.h"
#include "business_logic/platform_and_web_services/api/HttpTransportError.h"
#include "support/AsyncTestSupport.h"
#include "support/RecordingTestProxy.h"
#include "support/TestCertificates.h"

#include <gtest/gtest.h>

#include <chrono>

using testsupport::FakeHttpServer;
using testsupport::FakeReply;
using testsupport::FaultTiming;
using testsupport::RecordedRequest;

namespace {

// Fixture that builds a real HttpClient for each test and runs its asynchronous calls to their
// end, so that the tests read as plain sequences of requests and checks.
class FakeHttpServerTest : public ::testing::Test {
protected:
    // The proxy text is fixed by the test, so the proxy settings of the machine do not decide the
    // route. A test about silence passes a short inactivity limit; the default of 10 seconds
    // leaves room for slow runs.
    std::shared_ptr<HttpClient> client(std::chrono::milliseconds inactivity = std::chrono::seconds(10),
                                       QString proxyText = QStringLiteral("DIRECT")) {
        HttpClientOptions options;
        options.connectTimeout = std::chrono::seconds(10);
        options.inactivityTimeout = inactivity;
        // The fake's TLS certificate comes from the test authority, so the client has to be told
        // to trust it or the handshake would fail.
        options.sslConfiguration = testsupport::TestCertificates::shared().clientConfigurationTrustingAuthority();
        options.proxyTextForUrl = [proxyText](const QUrl&) { return proxyText; };
        return HttpClient::create(options);
    }

    // Blocks until the task is done and lets its exception through to the caller. Without a body
    // argument the request carries none.
    HttpClientResponse send(const std::shared_ptr<HttpClient>& c, const QByteArray& method, const QUrl& url,
                            std::optional<QByteArray> body = std::nullopt) {
        HttpClientRequest request;
        request.method = method;
        request.url = url;
        request.body = std::move(body);
        return testsupport::runTask(c->send(request));
    }

    // Hands the exception back instead of matching it here, so that a test can check either its
    // exact type or just its category. A call that succeeds is recorded as a test failure and
    // gives null. A POST is sent with "{}" as its body.
    std::exception_ptr sendFailure(const std::shared_ptr<HttpClient>& c, const QByteArray& method, const QUrl& url) {
        try {
            send(c, method, url, method == "POST" ? std::optional<QByteArray>("{}") : std::nullopt);
        } catch (...) {
            return std::current_exception();
        }
        ADD_FAILURE() << "no failure";
        return nullptr;
    }
};

TEST_F(FakeHttpServerTest, answersAsScriptedAndRecordsEverything) {
    FakeHttpServer server;
    server.reply("POST", "/json", FakeReply::jsonText(201, R"({"b":1,"a":2})").withReason("Made It"));
    server.replySequence("GET", "/seq", {FakeReply::status(500), FakeReply::status(200, "second", "text/plain")});
    // Raw bytes go out as the whole response, so the status line and Content-Length are written by
    // hand; the length 2 has to match "ok".
    server.reply("GET", "/raw", FakeReply::rawBytes("HTTP/1.1 299 Custom Reason Here\r\nContent-Length: 2\r\n\r\nok"));
    server.reply("GET", "/html", FakeReply::html(200, "<!DOCTYPE html><p>page</p>"));
    // The length is given explicitly because the data contains a zero byte, at which a plain C
    // string would end.
    server.reply("GET", "/bytes", FakeReply::status(200, QByteArray("\xFF\xFE\x00z", 4), "application/octet-stream"));
    server.reply("GET", "/twice", FakeReply::status(204).withHeader("X-Twice", "1").withHeader("X-Twice", "2"));
    // The parts are joined in order and must form one JSON text together: 8 bytes of opening,
    // 70000 of "q" and 2 of closing make 70010.
    const FakeReply parts = FakeReply::jsonParts(200, {R"({"big":")", QByteArray(70'000, 'q'), R"("})"});
    server.reply("GET", "/parts", parts);
    const auto c = client();

    // The route was registered as "/json", so matching looks at the path alone and the query is
    // recorded separately.
    const HttpClientResponse json = send(c, "POST", server.url(QStringLiteral("/json?x=1")), QByteArray(R"({"z":1,"y":[2]})"));
    EXPECT_EQ(json.statusCode, 201);
    EXPECT_EQ(json.reasonPhrase, QStringLiteral("Made It"));
    EXPECT_EQ(json.body, QByteArray(R"({"b":1,"a":2})"));
    EXPECT_EQ(send(c, "GET", server.url(QStringLiteral("/seq"))).statusCode, 500);
    EXPECT_EQ(send(c, "GET", server.url(QStringLiteral("/seq"))).body, QByteArray("second"));
    EXPECT_EQ(send(c, "GET", server.url(QStringLiteral("/seq"))).body, QByteArray("second"));  // the last one repeats
    const HttpClientResponse raw = send(c, "GET", server.url(QStringLiteral("/raw")));
    EXPECT_EQ(raw.statusCode, 299);
    EXPECT_EQ(raw.reasonPhrase, QStringLiteral("Custom Reason Here"));
    EXPECT_EQ(raw.body, QByteArray("ok"));
    EXPECT_EQ(send(c, "GET", server.url(QStringLiteral("/html"))).body, QByteArray("<!DOCTYPE html><p>page</p>"));
    EXPECT_EQ(send(c, "GET", server.url(QStringLiteral("/bytes"))).body, QByteArray("\xFF\xFE\x00z", 4));
    // The server sends two header lines; Qt hands them over joined into one value.
    EXPECT_EQ(send(c, "GET", server.url(QStringLiteral("/twice"))).headerValues("x-twice"), (QList<QByteArray>{"1, 2"}));
    const HttpClientResponse joined = send(c, "GET", server.url(QStringLiteral("/parts")));
    EXPECT_EQ(joined.body, R"({"big":")" + QByteArray(70'000, 'q') + R"("})");
    EXPECT_EQ(joined.body, parts.body());
    EXPECT_EQ(joined.headerValues("content-type"), (QList<QByteArray>{"application/json"}));
    EXPECT_EQ(send(c, "GET", server.url(QStringLiteral("/nowhere"))).statusCode, 404);

    // One request to /json, three to /seq and one to each of the other six paths make ten. The
    // unmatched /nowhere counts too. This is an ASSERT because the next line reads the first
    // element.
    ASSERT_EQ(server.requests().size(), 10u);
    const RecordedRequest& first = server.requests()[0];
    EXPECT_EQ(first.method, "POST");
    EXPECT_EQ(first.path, QStringLiteral("/json"));
    EXPECT_EQ(first.query, QStringLiteral("x=1"));
    EXPECT_EQ(first.body, QByteArray(R"({"z":1,"y":[2]})"));
    // The keys come in the order they were sent, "z" before "y", which shows that the body was not
    // sorted on its way.
    EXPECT_EQ(first.jsonKeys(), (QStringList{"z", "y"}));
    EXPECT_FALSE(first.header("host").isEmpty());
    ASSERT_EQ(server.unmatchedRequests().size(), 1u);
    EXPECT_EQ(server.unmatchedRequests()[0].path, QStringLiteral("/nowhere"));
    EXPECT_EQ(server.requestsTo(QStringLiteral("/seq")).size(), 3u);
}

TEST_F(FakeHttpServerTest, faultsBeforeAndAfterTheRoutesEffect) {
    FakeHttpServer server;
    // Counts how often the route's handler ran, which tells a request refused before its effect
    // from one whose answer was replaced afterwards.
    int stored = 0;
    server.route("POST", "/store", [&stored](const RecordedRequest&) {
        ++stored;
        return FakeReply::json(200, Json{{"stored", stored}});
    });
    // Faults are used up in the order they were injected. Request 1 fails with the counter still
    // at 0, requests 2 and 3 fail although the handler ran and raised it to 2, and request 4 meets
    // no fault and answers 3.
    server.injectFault("POST", "/store", FakeReply::jsonText(500, R"({"error":"before"})"), FaultTiming::beforeEffect);
    server.injectFault("POST", "/store", FakeReply::jsonText(500, R"({"error":"after"})"), FaultTiming::afterEffect, 2);
    const auto c = client();
    const QUrl url = server.url(QStringLiteral("/store"));

    EXPECT_EQ(send(c, "POST", url, QByteArray("{}")).body, QByteArray(R"({"error":"before"})"));
    EXPECT_EQ(stored, 0);
    EXPECT_EQ(send(c, "POST", url, QByteArray("{}")).body, QByteArray(R"({"error":"after"})"));
    EXPECT_EQ(send(c, "POST", url, QByteArray("{}")).body, QByteArray(R"({"error":"after"})"));
    EXPECT_EQ(stored, 2);
    EXPECT_EQ(send(c, "POST", url, QByteArray("{}")).body, QByteArray(R"({"stored":3})"));
}

TEST_F(FakeHttpServerTest, delaysSilenceAndDroppedConnections) {
    FakeHttpServer server;
    server.reply("GET", "/late", FakeReply::jsonText(200, "{}").after(std::chrono::milliseconds(150)));
    server.reply("GET", "/silent", FakeReply::noAnswer());
    server.reply("POST", "/drop", FakeReply::dropConnection());
    server.reply("GET", "/broken", FakeReply::rawBytes("HTTP/1.1 abc\r\n\r\n"));
    // The limit of 400 ms lies well above the 150 ms delay of /late, so that answer still arrives,
    // and is short enough for /silent to fail soon.
    const auto c = client(std::chrono::milliseconds(400));

    EXPECT_EQ(send(c, "GET", server.url(QStringLiteral("/late"))).statusCode, 200);

    const std::exception_ptr silent = sendFailure(c, "GET", server.url(QStringLiteral("/silent")));
    EXPECT_THROW(std::rethrow_exception(silent), InactivityTimeoutError);
    // The server learns of the closed connection through the event loop, some time after the
    // client gave up, so the test has to keep the loop turning until the held request is gone.
    testsupport::spinUntil([&server] { return server.heldRequestCount() == 0; });  // the client left

    const std::exception_ptr dropped = sendFailure(c, "POST", server.url(QStringLiteral("/drop")));
    EXPECT_THROW(std::rethrow_exception(dropped), ServerUnreachableError);
    // A single recorded request shows that the POST was not sent again on a new connection after
    // the drop.
    EXPECT_EQ(server.requestsTo(QStringLiteral("/drop")).size(), 1u);

    // The status line has no numeric code. Just the category of the failure is checked here, not
    // its exact type.
    const std::exception_ptr broken = sendFailure(c, "GET", server.url(QStringLiteral("/broken")));
    EXPECT_TRUE(isNetworkFailure(broken));
}

TEST_F(FakeHttpServerTest, tlsFakeAndRecordingProxy) {
    // Both kinds of server are needed because a proxy treats them differently: https passes
    // through a CONNECT tunnel, while a plain http request is sent to the proxy itself.
    FakeHttpServer secure(testsupport::TestCertificates::shared().serverConfiguration());
    FakeHttpServer plain;
    secure.reply("GET", "/s", FakeReply::jsonText(200, R"({"tls":true})"));
    plain.reply("POST", "/p", FakeReply::jsonText(200, R"({"tls":false})"));
    testsupport::RecordingTestProxy proxy;
    const auto viaProxy = client(std::chrono::seconds(10), proxy.proxyText());

    EXPECT_TRUE(secure.origin().startsWith(QStringLiteral("https://127.0.0.1:")));
    EXPECT_EQ(send(viaProxy, "GET", secure.url(QStringLiteral("/s"))).body, QByteArray(R"({"tls":true})"));
    EXPECT_EQ(send(viaProxy, "POST", plain.url(QStringLiteral("/p")), QByteArray("{}")).body, QByteArray(R"({"tls":false})"));
    ASSERT_EQ(proxy.requests().size(), 2u);
    EXPECT_EQ(proxy.requests()[0].method, "CONNECT");
    EXPECT_EQ(proxy.requests()[1].method, "POST");
    // For plain http the proxy is given the full URL as target, since it has no other way to know
    // the destination; the server behind it still sees just the path.
    EXPECT_EQ(proxy.requests()[1].target, plain.url(QStringLiteral("/p")).toEncoded());
    EXPECT_EQ(plain.requests().at(0).path, QStringLiteral("/p"));
    // Proxy-Connection is meant for the proxy, so it must not reach the server behind it.
    EXPECT_TRUE(plain.requests().at(0).header("Proxy-Connection").isEmpty());
}

}  // namespace
