// Proxies (environment and manual, through a recording test proxy), TLS
// fakes (trusted, untrusted, silent), the proxy test and the Basic probe.

#include "business_logic/platform_and_web_services/api/ProxiedRequest.h"

#include "business_logic/platform_and_web_services/api/HttpLayerTestFixture.h"
#include "business_logic/platform_and_web_services/api/HttpTransportError.h"
#include "business_logic/platform_and_web_services/api/InProcessProxiedHttpRequest.h"
#include "business_logic/platform_and_web_services/api/ProxyTestError.h"
#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/PreferenceKeys.h"
#include "support/FakeHttpServer.h"
#include "support/RecordingTestProxy.h"
#include "support/TestCertificates.h"

#include <QTcpServer>

#include <gtest/gtest.h>

using testsupport::FakeHttpServer;
using testsupport::FakeReply;
using testsupport::RecordingTestProxy;
using testsupport::TestCertificates;

namespace {

// These tests run calls through a recording proxy, through TLS servers with test certificates, or
// both, and compare what proxy and server each recorded. Every test builds its servers, sets the
// proxy variables and only then calls setUpLayer, so there is no common SetUp. restartLayer
// repeats that last step within a test, to see what a new run picks up from the saved settings or
// from another configuration.
class ProxyAndTlsTest : public httplayertest::HttpLayerTest {
protected:
    // Without this configuration the layer refuses the certificates of the test servers, as the
    // end of the certificate test shows.
    HttpTransportSettings trustingSettings(const QString& personalOrigin) const {
        HttpTransportSettings settings = settingsFor(personalOrigin);
        settings.sslConfiguration = TestCertificates::shared().clientConfigurationTrustingAuthority();
        return settings;
    }

    // The settings file as written, or empty.
    QByteArray settingsFile() const { return readBytes(QStringLiteral("settings.json")); }

    // Simulates a new run: forgets the registered layer and the cached settings.
    void restartLayer(HttpTransportSettings settings) {
        ProxiedRequest::tearDownProxy();
        // Without this the new layer could be served the manual proxy from memory, and the test
        // would not prove that it was read back from the file.
        SimpleStorage::forgetCachedMap();
        setUpLayer(std::move(settings));
    }
};

// Both servers are on this machine, but one is addressed as localhost and the other as 127.0.0.1.
// The no_proxy entry goes by the name, so only the personal service is exempt.
TEST_F(ProxyAndTlsTest, httpsProxyOfTheEnvironmentCarriesOtherOriginsWhileTheScreenShowsThePersonalOne) {
    const TestCertificates& pki = TestCertificates::shared();
    FakeHttpServer personal(pki.serverConfiguration());
    FakeHttpServer proServer(pki.serverConfiguration());
    RecordingTestProxy proxy;
    personal.reply("POST", "/api2/ping", FakeReply::jsonText(200, "{}"));
    proServer.reply("POST", "/api2/get-vault-data", FakeReply::jsonText(200, R"({"v":1})"));
    // Written with a scheme and a trailing slash; findProxy below gives it back as plain host and
    // port.
    setEnvironment(QStringLiteral("https_proxy"), QStringLiteral("http://") + proxy.address() + u'/');
    setEnvironment(QStringLiteral("no_proxy"), QStringLiteral("localhost"));
    const QString personalOrigin = QStringLiteral("https://localhost:") + QString::number(personal.port());
    setUpLayer(trustingSettings(personalOrigin));
    // This start line speaks for the personal origin only, so it says NO PROXY although other
    // origins do go through one.
    EXPECT_TRUE(logText().contains(QStringLiteral(" - NO PROXY\n")));

    const TessarynApiResponse pro =
        wait(ProxiedRequest::postForJSON(proServer.url(QStringLiteral("/api2/get-vault-data")), Json::object()));
    EXPECT_EQ(pro.body, QStringLiteral(R"({"v":1})"));
    ASSERT_EQ(proxy.requests().size(), 1u);
    EXPECT_EQ(proxy.requests()[0].method, "CONNECT");
    // For https the proxy is told only the host and port to connect to; path and body travel
    // inside the tunnel.
    EXPECT_EQ(proxy.requests()[0].target, "127.0.0.1:" + QByteArray::number(proServer.port()));
    // The detected text belongs to the personal origin, while findProxy answers for whichever
    // address it is given.
    EXPECT_EQ(resolver()->value().detected, QStringLiteral("DIRECT"));
    EXPECT_EQ(resolver()->findProxy(proServer.url()), QStringLiteral("PROXY 127.0.0.1:") + QString::number(proxy.port()));

    wait(ProxiedRequest::postForJSON(QUrl(personalOrigin + QStringLiteral("/api2/ping")), Json::object()));
    EXPECT_EQ(personal.requests().size(), 1u);
    EXPECT_EQ(proxy.requests().size(), 1u);  // the personal service went direct
    EXPECT_FALSE(logText().contains(proxy.address()));
}

// Plain http uses no CONNECT: the proxy receives the POST itself, with the complete address as its
// target, and passes it on to the server. A loopback address gets no exemption of its own.
TEST_F(ProxyAndTlsTest, httpProxyOfTheEnvironmentGetsTheAbsoluteForm) {
    FakeHttpServer server;
    RecordingTestProxy proxy;
    server.reply("POST", "/api/x", FakeReply::jsonText(200, R"({"ok":true})"));
    // The upper-case name is honoured too, and so is an address without a scheme.
    setEnvironment(QStringLiteral("HTTP_PROXY"), proxy.address());
    setUpLayer(server.origin());
    EXPECT_TRUE(logText().contains(QStringLiteral(" - WITH PROXY\n")));
    EXPECT_EQ(resolver()->value().detected, QStringLiteral("PROXY ") + proxy.address());

    const TessarynApiResponse response =
        wait(ProxiedRequest::postForJSON(server.url(QStringLiteral("/api/x?q=1")), Json{{"k", "v"}}));
    EXPECT_EQ(response.statusCode, 200);
    ASSERT_EQ(proxy.requests().size(), 1u);
    EXPECT_EQ(proxy.requests()[0].method, "POST");
    EXPECT_EQ(proxy.requests()[0].target, server.url(QStringLiteral("/api/x?q=1")).toEncoded());
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].query, QStringLiteral("q=1"));
    EXPECT_EQ(server.requests()[0].body, QByteArray(R"({"k":"v"})"));
}

TEST_F(ProxyAndTlsTest, manualProxyWithCredentialsIsUsedSavedAndClearedAndSurvivesARestart) {
    FakeHttpServer server;
    RecordingTestProxy proxy;
    // The password contains both ':' and '@', the characters that separate user, password and host
    // in a proxy address, so it only survives if the text is quoted and parsed properly.
    proxy.requireCredentials("alice", "pa:ss@word");
    server.reply("GET", "/", FakeReply::jsonText(200, "{}"));
    server.reply("POST", "/api/x", FakeReply::jsonText(200, "{}"));
    setUpLayer(server.origin());
    int published = 0;
    Subscription subscription = resolver()->subscribe([&published](const ProxyConfigValue&) { ++published; });

    const QString manual = proxy.proxyText(QStringLiteral("alice"), QStringLiteral("pa:ss@word"));
    wait(ProxiedRequest::testProxy(manual));  // tested, not applied
    // The number of requests is noted rather than fixed, since a proxy that asks for credentials
    // may see an attempt without them first. Later checks compare with this number.
    const size_t testedThroughProxy = proxy.requests().size();
    EXPECT_GE(testedThroughProxy, 1u);
    wait(ProxiedRequest::postForJSON(server.url(QStringLiteral("/api/x")), Json::object()));
    // The count has not moved: testing a proxy leaves the following calls on the direct route.
    EXPECT_EQ(proxy.requests().size(), testedThroughProxy);

    wait(ProxiedRequest::saveManualProxyConfig(manual));
    // One notification for the save, and none for the test before it.
    EXPECT_EQ(published, 1);
    EXPECT_EQ(resolver()->value(), (ProxyConfigValue{QStringLiteral("DIRECT"), manual, std::nullopt}));
    EXPECT_TRUE(settingsFile().contains(PreferenceKeys::kManualProxyConfig));
    wait(ProxiedRequest::postForJSON(server.url(QStringLiteral("/api/x")), Json::object()));
    ASSERT_GT(proxy.requests().size(), testedThroughProxy);
    // The last request is examined because an earlier one may have lacked the header. Basic
    // encodes the whole "alice:pa:ss@word"; only the first colon separates the user from the
    // password.
    EXPECT_EQ(proxy.requests().back().header("Proxy-Authorization"), "Basic " + QByteArray("alice:pa:ss@word").toBase64());

    // A new run: the manual proxy is in force from the first request on.
    subscription.unsubscribe();
    restartLayer(settingsFor(server.origin()));
    EXPECT_TRUE(logText().contains(QStringLiteral(" - WITH PROXY\n")));
    const size_t before = proxy.requests().size();
    wait(ProxiedRequest::postForJSON(server.url(QStringLiteral("/api/x")), Json::object()));
    EXPECT_GT(proxy.requests().size(), before);

    // Saving the detected text, or nothing, clears it.
    for (const QString& clearing : {QStringLiteral("DIRECT"), QString()}) {
        // Saved again in each pass, so that there is something for the clearing text to remove.
        wait(ProxiedRequest::saveManualProxyConfig(manual));
        wait(ProxiedRequest::saveManualProxyConfig(clearing));
        EXPECT_FALSE(settingsFile().contains(PreferenceKeys::kManualProxyConfig));
        EXPECT_EQ(resolver()->value().manual, std::nullopt);
        EXPECT_EQ(resolver()->findProxy(server.url()), QStringLiteral("DIRECT"));
    }
    // Covers everything above: neither testing, saving, using nor clearing the proxy may write its
    // password or address to the log.
    EXPECT_FALSE(logText().contains(QStringLiteral("pa:ss@word")));
    EXPECT_FALSE(logText().contains(proxy.address()));
}

TEST_F(ProxyAndTlsTest, proxyTestMessages) {
    const TestCertificates& pki = TestCertificates::shared();
    FakeHttpServer personal;
    // Consumed in order: the first proxy test meets the 503 and fails, the next one gets the 200.
    personal.replySequence("GET", "/", {FakeReply::jsonText(503, "{}"), FakeReply::jsonText(200, "{}")});
    RecordingTestProxy proxy;
    setUpLayer(personal.origin());

    EXPECT_EQ(httplayertest::textOfFailure<ProxyTestError>(failureOf(ProxiedRequest::testProxy(proxy.proxyText()))),
              QStringLiteral("Request to ") + personal.origin() + QStringLiteral(" returned a status 503 instead of 200."));
    wait(ProxiedRequest::testProxy(proxy.proxyText()));
    wait(ProxiedRequest::testProxy(QString()));  // empty: direct
    ASSERT_EQ(personal.requests().size(), 3u);
    EXPECT_EQ(personal.requests()[0].header("content-type"), "application/json");
    EXPECT_EQ(personal.requests()[0].header("accept"), "application/json");
    // Three requests reached the server but only two came through the proxy, because the empty
    // setting connected directly.
    EXPECT_EQ(proxy.requests().size(), 2u);

    // A proxy that is not there fails with the transport's own error.
    quint16 closedPort = 0;
    {
        RecordingTestProxy gone;
        closedPort = gone.port();
    }
    // Here the error is not a ProxyTestError: that type is for an answer with the wrong status and
    // for a bad certificate.
    EXPECT_TRUE(isNetworkFailure(failureOf(ProxiedRequest::testProxy(QStringLiteral("PROXY 127.0.0.1:%1").arg(closedPort)))));
    // The text has a host but no port, so it is rejected as a setting. The expected message is
    // taken from the exception type, which keeps its wording in one place.
    EXPECT_EQ(httplayertest::textOfFailure<InvalidProxySettingError>(failureOf(ProxiedRequest::testProxy(QStringLiteral("PROXY nowhere")))),
              QString::fromUtf8(InvalidProxySettingError().what()));

    // An untrusted certificate behind the proxy.
    FakeHttpServer untrusted(pki.selfSignedServerConfiguration());
    untrusted.reply("GET", "/", FakeReply::jsonText(200, "{}"));
    // testProxy always asks the personal origin, so the layer has to be set up again for the
    // untrusted server to become its target.
    restartLayer(settingsFor(untrusted.origin()));
    EXPECT_EQ(httplayertest::textOfFailure<ProxyTestError>(failureOf(ProxiedRequest::testProxy(proxy.proxyText()))),
              QStringLiteral("Bad certificate for 127.0.0.1."));
    // The handshake fails first, so no HTTP request gets as far as the server.
    EXPECT_TRUE(untrusted.requests().empty());
}

TEST_F(ProxyAndTlsTest, certificatesAreCheckedAndARefusalIsLoggedOnce) {
    const TestCertificates& pki = TestCertificates::shared();
    FakeHttpServer trusted(pki.serverConfiguration());
    FakeHttpServer selfSigned(pki.selfSignedServerConfiguration());
    trusted.reply("POST", "/api2/x", FakeReply::jsonText(200, "{}"));
    selfSigned.reply("POST", "/api2/x", FakeReply::jsonText(200, "{}"));
    setUpLayer(trustingSettings(trusted.origin()));

    EXPECT_EQ(wait(ProxiedRequest::postForJSON(trusted.url(QStringLiteral("/api2/x")), Json::object())).statusCode, 200);

    const QUrl refused = selfSigned.url(QStringLiteral("/api2/x"));
    const std::exception_ptr error = failureOf(ProxiedRequest::postForJSON(refused, Json::object()));
    EXPECT_EQ(httplayertest::textOfFailure<TlsError>(error), QStringLiteral("The server's certificate was refused."));
    // The line names the full address of the refused request, whereas the exception's message
    // stays general.
    const QString line = QStringLiteral("InProcessProxiedHttpRequest.requestForJson BadCertificate for ") +
                         refused.toString() +
                         QStringLiteral(". Check for self-signed certificate, or incomplete certificate chain or bad "
                                        "time on the server.");
    // Counting occurrences, rather than asking whether the line is there, catches a refusal logged
    // at two levels.
    EXPECT_EQ(logText().count(line), 1);
    EXPECT_TRUE(selfSigned.requests().empty());

    // The system store alone does not know the test authority either.
    restartLayer(settingsFor(trusted.origin()));
    // The same server answered 200 above; the only difference is that the test authority is no
    // longer among the trusted ones.
    EXPECT_EQ(httplayertest::textOfFailure<TlsError>(
                  failureOf(ProxiedRequest::postForJSON(trusted.url(QStringLiteral("/api2/x")), Json::object()))),
              QStringLiteral("The server's certificate was refused."));
}

TEST_F(ProxyAndTlsTest, aServerThatNeverAnswersTheHandshakeHitsTheConnectTimeout) {
    QTcpServer silent;  // accepts connections and never says a word
    // Port 0 lets the system pick a free one. The TCP connection itself succeeds, so it is the TLS
    // handshake that stalls, and the connect time-out has to cover it.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    const QString origin = QStringLiteral("https://127.0.0.1:") + QString::number(silent.serverPort());
    HttpTransportSettings settings = trustingSettings(origin);
    // There are separate connect limits for the JSON call, the Basic probe and the proxy test, and
    // this test goes through all three.
    settings.jsonConnectTimeout = std::chrono::milliseconds(300);
    settings.headerConnectTimeout = std::chrono::milliseconds(300);
    settings.proxyTestConnectTimeout = std::chrono::milliseconds(300);
    // Kept far above the 300 ms limits, so the inactivity time-out cannot be the one that fires.
    settings.inactivityTimeout = std::chrono::seconds(10);
    setUpLayer(settings);

    const std::exception_ptr error = failureOf(ProxiedRequest::postForJSON(QUrl(origin + QStringLiteral("/api2/x")), Json::object()));
    EXPECT_EQ(httplayertest::textOfFailure<ConnectTimeoutError>(error), QStringLiteral("The connection to the server timed out."));
    EXPECT_TRUE(isNetworkFailure(error));
    EXPECT_EQ(httplayertest::textOfFailure<ConnectTimeoutError>(failureOf(ProxiedRequest::testProxy(QString()))),
              QStringLiteral("The connection to the server timed out."));
    // The probe answers false on a time-out instead of raising as the other two calls do.
    EXPECT_FALSE(wait(ProxiedRequest::isHTTPBasicUrl(QUrl(origin + QStringLiteral("/login")))));
}

TEST_F(ProxyAndTlsTest, basicAuthenticationProbe) {
    const TestCertificates& pki = TestCertificates::shared();
    FakeHttpServer site(pki.serverConfiguration());
    site.reply("HEAD", "/basic", FakeReply::status(401).withHeader("WWW-Authenticate", "Basic realm=\"intranet\""));
    site.reply("HEAD", "/bearer", FakeReply::status(401).withHeader("WWW-Authenticate", "Bearer realm=\"api\""));
    // Header names match in any case, but the scheme does not: "basic" in lower case is not taken
    // for Basic.
    site.reply("HEAD", "/lower", FakeReply::status(401).withHeader("www-authenticate", "basic realm=\"x\""));
    site.reply("HEAD", "/open", FakeReply::status(200));
    site.reply("HEAD", "/twice", FakeReply::status(401)
                                     .withHeader("WWW-Authenticate", "Basic realm=\"a\"")
                                     .withHeader("WWW-Authenticate", "Negotiate"));
    // A connection that drops during the probe also means false, not an exception.
    site.reply("HEAD", "/down", FakeReply::dropConnection());
    setUpLayer(trustingSettings(site.origin()));

    const std::vector<std::pair<QString, bool>> cases = {
        {QStringLiteral("/basic"), true},  {QStringLiteral("/bearer"), false}, {QStringLiteral("/lower"), false},
        {QStringLiteral("/open"), false},  {QStringLiteral("/down"), false},
        // Qt joins repeated header lines into one list ("Basic realm=\"a\", Negotiate"),
        // the same as one line naming both schemes: Basic is offered.
        {QStringLiteral("/twice"), true},
    };
    for (const auto& [path, expected] : cases) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(wait(ProxiedRequest::isHTTPBasicUrl(site.url(path))), expected);
    }
    // Noted before the plain http probe, to show afterwards that the probe did not go to this
    // server instead.
    const size_t requestsSoFar = site.requests().size();
    EXPECT_EQ(site.requests()[0].method, "HEAD");

    FakeHttpServer plain;
    // For a plain http address the answer is false without asking: the server records no request.
    EXPECT_FALSE(wait(ProxiedRequest::isHTTPBasicUrl(plain.url(QStringLiteral("/basic")))));
    EXPECT_TRUE(plain.requests().empty());
    EXPECT_EQ(site.requests().size(), requestsSoFar);
}

TEST_F(ProxyAndTlsTest, crashReportClientResolvesItsOriginThroughTheEnvironment) {
    const TestCertificates& pki = TestCertificates::shared();
    FakeHttpServer reports(pki.serverConfiguration());
    reports.reply("POST", "/api/1/envelope/", FakeReply::jsonText(200, R"({"id":"1"})"));
    RecordingTestProxy proxy;
    setEnvironment(QStringLiteral("https_proxy"), proxy.address());
    // The personal origin is on localhost, which no_proxy exempts. A request seen by the proxy can
    // therefore only come from the crash report address being resolved by itself.
    HttpTransportSettings settings = trustingSettings(QStringLiteral("https://localhost:1"));
    setEnvironment(QStringLiteral("no_proxy"), QStringLiteral("localhost"));
    // The last path segment is the project number: "/1" here goes with "/api/1/envelope/" in the
    // request below.
    settings.deployment.crashReportDsn = QStringLiteral("https://publickey@127.0.0.1:%1/1").arg(reports.port());
    setUpLayer(settings);

    const std::shared_ptr<HttpClient> client = wait(ProxiedRequest::errorReporterHttpClient());
    HttpClientRequest request;
    request.method = "POST";
    request.url = reports.url(QStringLiteral("/api/1/envelope/"));
    request.body = QByteArray("{}\n");
    const HttpClientResponse response = wait(client->send(request));
    EXPECT_EQ(response.statusCode, 200);
    // One CONNECT shows that the client was given the environment's proxy for this origin,
    // although the personal origin connects directly.
    ASSERT_EQ(proxy.requests().size(), 1u);
    EXPECT_EQ(proxy.requests()[0].method, "CONNECT");
}

}  // namespace
