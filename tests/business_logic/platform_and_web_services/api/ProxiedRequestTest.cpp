// JSON calls over a local fake server: what is returned, what is raised,
// what is logged and reported.

#include "business_logic/platform_and_web_services/api/ProxiedRequest.h"

#include "business_logic/business_state/exceptions/ApiExceptions.h"
#include "business_logic/platform_and_web_services/api/HttpTransportError.h"
#include "business_logic/platform_and_web_services/api/InProcessProxiedHttpRequest.h"
#include "business_logic/platform_and_web_services/api/HttpLayerTestFixture.h"
#include "support/FakeHttpServer.h"
#include "support/RecordingTestProxy.h"

#include <gtest/gtest.h>

using testsupport::FakeHttpServer;
using testsupport::FakeReply;

namespace {

// Every test drives ProxiedRequest against a fake server living in the fixture and checks up to
// three traces of the call: the response or exception that comes back, the requests the server
// recorded, and what reached the log text and m_reporter. GoogleTest builds a new fixture for each
// test, so replies and recorded requests never carry over. A test registers its replies first,
// then makes the call.
class ProxiedRequestTest : public httplayertest::HttpLayerTest {
protected:
    // The server member is already constructed when GoogleTest calls SetUp, so its origin is known
    // here. The base set-up has to run before setUpLayer.
    void SetUp() override {
        HttpLayerTest::SetUp();
        setUpLayer(server.origin());
    }

    FakeHttpServer server;
};

// One row of the status table below. With raised false, the call must hand back the status and
// body exactly as the server sent them.
struct JsonAnswerCase {
    const char* name;
    FakeReply reply;
    bool raised;  // ServerInternalErrorException
};

TEST_F(ProxiedRequestTest, postForJsonReturnsOrRaisesByStatusAndDoctype) {
    // The split is by status and by the first characters of the body: the 3xx and 4xx rows are
    // returned and the 5xx rows raise. A 200 raises only when its body opens with the exact text
    // "<!DOCTYPE html>"; lower case or one leading space is enough for it to be returned as an
    // ordinary answer.
    const std::vector<JsonAnswerCase> cases = {
        {"401 returned", FakeReply::jsonText(401, R"({"error":"badDeviceSession"})"), false},
        {"401 with a challenge returned",
         FakeReply::jsonText(401, R"({"error":"x"})").withHeader("WWW-Authenticate", "Basic realm=\"api\""), false},
        {"404 returned", FakeReply::jsonText(404, R"({"error":"not_found"})"), false},
        {"407 returned", FakeReply::jsonText(407, R"({"error":"proxy"})"), false},
        {"301 returned", FakeReply::status(301).withHeader("Location", "/elsewhere"), false},
        {"500 JSON raised", FakeReply::jsonText(500, R"({"error":"internal"})"), true},
        {"503 raised", FakeReply::status(503, "down", "text/plain"), true},
        {"200 doctype raised", FakeReply::html(200, "<!DOCTYPE html><html><body>portal</body></html>"), true},
        {"lower-case doctype returned", FakeReply::html(200, "<!doctype html><html></html>"), false},
        {"space before doctype returned", FakeReply::html(200, " <!DOCTYPE html><html></html>"), false},
    };
    for (const JsonAnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        server.reply("POST", "/api2/call", c.reply);
        // The checks below compare whole lists and exact counts, so entries left from the previous
        // row would break them.
        m_reporter->reports.clear();
        m_reporter->logs.clear();
        const QUrl url = server.url(QStringLiteral("/api2/call"));
        // The line expected for this row, for instance "POST <url> -> 503".
        const QString statusLine = QStringLiteral("POST ") + url.toString() + QStringLiteral(" -> ") +
                                   QString::number(c.reply.statusCode());
        if (c.raised) {
            const std::exception_ptr error = failureOf(ProxiedRequest::postForJSON(url, Json{{"a", 1}}));
            const QString text = httplayertest::textOfFailure<ServerInternalErrorException>(error);
            // The message names the status even for the doctype row, where it is 200.
            EXPECT_TRUE(text.contains(QString::number(c.reply.statusCode()))) << text.toStdString();
            ASSERT_EQ(m_reporter->reports.size(), 1u);
            // The context is compared exactly and is spelled "postForJson", unlike the method
            // name.
            EXPECT_EQ(m_reporter->reports[0].context, QStringLiteral("postForJson"));
            EXPECT_TRUE(logText().contains(QStringLiteral("POST ") + url.toString() + QStringLiteral(" -> error ") +
                                           QStringLiteral("ServerInternalErrorException: ")));
        } else {
            const TessarynApiResponse response = wait(ProxiedRequest::postForJSON(url, Json{{"a", 1}}));
            EXPECT_EQ(response.statusCode, c.reply.statusCode());
            EXPECT_EQ(response.body.toUtf8(), c.reply.body());
            EXPECT_EQ(response.url, url.toString());
            EXPECT_TRUE(m_reporter->reports.empty());
        }
        // Comparing the whole list shows that the status line is handed over once whether the call
        // returns or raises. The " -> error " line looked for above is in the log text only, not
        // in this list.
        EXPECT_EQ(m_reporter->logs, QStringList{statusLine});
    }
    // Ten rows, ten requests: a retry after any of the failures would raise the total.
    EXPECT_EQ(server.requestsTo(QStringLiteral("/api2/call")).size(), 10u);
}

TEST_F(ProxiedRequestTest, sendsJsonHeadersAndUtf8BodyInKeyOrder) {
    server.reply("POST", "/api2/rename", FakeReply::jsonText(200, "{}"));
    Json body = Json::object();
    // The keys are deliberately not in alphabetical order. A JSON object that sorted them would
    // send appVersion, deviceName, userEmail and fail the checks on the recorded body.
    body["userEmail"] = "élodie@example.com";
    body["deviceName"] = "Ordinateur de Zoé 東京 🔑";
    body["appVersion"] = "1.2.3";
    wait(ProxiedRequest::postForJSON(server.url(QStringLiteral("/api2/rename")), body));

    ASSERT_EQ(server.requests().size(), 1u);
    const testsupport::RecordedRequest& request = server.requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.header("content-type"), "application/json");
    EXPECT_EQ(request.header("accept"), "application/json");
    EXPECT_EQ(request.body, QByteArray(R"({"userEmail":"élodie@example.com","deviceName":"Ordinateur de Zoé 東京 🔑","appVersion":"1.2.3"})"));
    EXPECT_EQ(request.jsonKeys(), (QStringList{"userEmail", "deviceName", "appVersion"}));
}

// A body of a megabyte or more is written in a worker thread: the server gets
// the same text as the UI thread writes for a small one, escapes and order kept.
TEST_F(ProxiedRequestTest, largeBodiesArriveWhole) {
    server.reply("POST", "/api2/contact-support", FakeReply::jsonText(200, "{}"));
    // Each repetition holds double quotes, line feeds, a tab and multi-byte characters, so
    // escaping and encoding are exercised along the whole length of the body.
    std::string line = "0.1.0 - 10:00:00.000 - name=\"Café 東京\"\n\tat frame 1\n";
    // Grows line by line until it holds at least 1,200,000 bytes, which is past the megabyte mark
    // even before escaping makes it longer.
    std::string log;
    while (log.size() < 1'200'000) log += line;
    Json body = Json::object();
    body["emailObject"] = "Sync";
    body["logs"] = Json{{"local-2026-12-16.log", log}};
    // This has to be dumped before the call below, which moves the body away.
    const std::string expected = body.dump();
    wait(ProxiedRequest::postForJSON(server.url(QStringLiteral("/api2/contact-support")), std::move(body)));

    ASSERT_EQ(server.requests().size(), 1u);
    // The sizes are compared on their own so that a truncated body shows up as two numbers.
    EXPECT_EQ(server.requests()[0].body.size(), static_cast<qsizetype>(expected.size()));
    // EXPECT_TRUE over == keeps a mismatch from printing two texts of more than a megabyte, which
    // EXPECT_EQ would do.
    EXPECT_TRUE(server.requests()[0].body == QByteArray::fromStdString(expected));
}

// Decoding is checked in three steps: a valid answer through a whole call, then decodeStrictUtf8
// directly on hand-made byte strings, then a malformed answer through a whole call to see how the
// error is raised and logged.
TEST_F(ProxiedRequestTest, answerBodiesAreDecodedStrictly) {
    server.reply("POST", "/accented", FakeReply::jsonText(200, R"({"name":"Zoé ✓"})"));
    EXPECT_EQ(wait(ProxiedRequest::postForJSON(server.url(QStringLiteral("/accented")), Json::object())).body,
              QStringLiteral(u"{\"name\":\"Zo\u00e9 \u2713\"}"));

    // A byte order mark is part of the text; any malformed sequence fails.
    EXPECT_EQ(InProcessProxiedHttpRequest::decodeStrictUtf8("\xEF\xBB\xBFok"), QStringLiteral(u"\uFEFFok"));
    // Wherever it falls among runs of plain ASCII (which are passed over by words).
    for (const qsizetype before : {0, 1, 7, 8, 9, 16, 23}) {
        // The lengths sit on and around multiples of eight, so the sequence under test starts at
        // the beginning, in the middle or at the last byte of a word: after 7 bytes it straddles
        // two words, after 8 it opens the second.
        const QByteArray ascii(before, 'a');
        // In order: a byte that never occurs in UTF-8, a lead byte without its continuation, an
        // overlong form of U+0000, the surrogate U+D800, and U+110000, one past the last code
        // point.
        for (const QByteArray& bad : {QByteArray("\xFF"), QByteArray("ab\xC3"), QByteArray("\xC0\x80"),
                                      QByteArray("\xED\xA0\x80"), QByteArray("\xF4\x90\x80\x80")}) {
            EXPECT_THROW(InProcessProxiedHttpRequest::decodeStrictUtf8(ascii + bad), BodyNotUtf8Error)
                << before << ' ' << bad.toHex().constData();
            // The nine trailing letters move the defect away from the end. The lone \xC3 is then
            // followed by a byte that is no continuation, instead of being cut off by the end of
            // the text.
            EXPECT_THROW(InProcessProxiedHttpRequest::decodeStrictUtf8(ascii + bad + QByteArray(9, 'b')), BodyNotUtf8Error)
                << before << ' ' << bad.toHex().constData();
        }
        // The valid counterpart: a two-byte and a four-byte character around the same ASCII runs
        // must decode, so a decoder that refused everything non-ASCII would not pass.
        EXPECT_EQ(InProcessProxiedHttpRequest::decodeStrictUtf8(ascii + "\xC3\xA9" + QByteArray(9, 'b') + "\xF0\x9F\x94\x91"),
                  QString::fromLatin1(ascii) + QStringLiteral(u"\u00e9bbbbbbbbb\U0001F511"));
    }

    server.reply("POST", "/bad", FakeReply::jsonText(200, "{\"name\":\"\xFF\"}"));
    const QUrl url = server.url(QStringLiteral("/bad"));
    const std::exception_ptr error = failureOf(ProxiedRequest::postForJSON(url, Json::object()));
    EXPECT_EQ(httplayertest::textOfFailure<BodyNotUtf8Error>(error), QStringLiteral("The server's answer is not valid UTF-8."));
    EXPECT_TRUE(logText().contains(QStringLiteral("POST ") + url.toString() +
                                   QStringLiteral(" -> error The server's answer is not valid UTF-8.")));
    // The answer had status 200, but the body is decoded before the call counts as answered: the
    // log gets the error line and the reporter gets no " -> 200" line.
    EXPECT_FALSE(m_reporter->logs.contains(QStringLiteral("POST ") + url.toString() + QStringLiteral(" -> 200")));
    // Unlike ServerInternalErrorException, a decoding failure is logged without being reported.
    EXPECT_TRUE(m_reporter->reports.empty());
}

TEST_F(ProxiedRequestTest, getForJsonLogsLocallyAndReportsUnderItsOwnContext) {
    // A reason phrase no standard table contains shows that the response carries what the server
    // sent.
    server.reply("GET", "/config", FakeReply::jsonText(200, R"({"ok":true})").withReason("All Good Here"));
    server.reply("GET", "/down", FakeReply::jsonText(502, R"({"error":"gateway"})"));

    const QUrl config = server.url(QStringLiteral("/config"));
    const TessarynApiResponse response = wait(ProxiedRequest::getForJSON(config));
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(response.reasonPhrase, QStringLiteral("All Good Here"));
    EXPECT_TRUE(server.requests()[0].body.isEmpty());
    EXPECT_TRUE(logText().contains(QStringLiteral("GET ") + config.toString() + QStringLiteral(" -> 200")));
    EXPECT_TRUE(m_reporter->logs.isEmpty());  // no breadcrumb for GET

    const QUrl down = server.url(QStringLiteral("/down"));
    EXPECT_NE(failureOf(ProxiedRequest::getForJSON(down)), nullptr);
    ASSERT_EQ(m_reporter->reports.size(), 1u);
    // The GET context is "getForJSON", with capitals, where POST reports as "postForJson".
    EXPECT_EQ(m_reporter->reports[0].context, QStringLiteral("getForJSON"));
    EXPECT_TRUE(logText().contains(QStringLiteral("GET ") + down.toString() + QStringLiteral(" -> error ")));
}

TEST_F(ProxiedRequestTest, postIsNeverRedirectedWhileGetFollowsSafeRedirects) {
    // The target is on the same origin, so only the method can explain why the POST stays where it
    // is.
    server.reply("POST", "/moved", FakeReply::status(301).withHeader("Location", server.origin().toUtf8() + "/target"));
    // Registered for every method: had the POST been followed, it would have come back with 200
    // instead of 301.
    server.reply("*", "/target", FakeReply::jsonText(200, R"({"at":"target"})"));
    const TessarynApiResponse post = wait(ProxiedRequest::postForJSON(server.url(QStringLiteral("/moved")), Json::object()));
    EXPECT_EQ(post.statusCode, 301);
    EXPECT_EQ(server.requests().size(), 1u);

    // This Location is relative and has to be resolved against the address of the request; the one
    // for the POST was absolute.
    server.reply("GET", "/found", FakeReply::status(302).withHeader("Location", "/target"));
    const TessarynApiResponse get = wait(ProxiedRequest::getForJSON(server.url(QStringLiteral("/found"))));
    EXPECT_EQ(get.statusCode, 200);
    EXPECT_EQ(get.body, QStringLiteral(R"({"at":"target"})"));
    // The single visit is the GET's; the earlier POST added none.
    EXPECT_EQ(server.requestsTo(QStringLiteral("/target")).size(), 1u);
}

TEST_F(ProxiedRequestTest, noCookieIsKeptOrSent) {
    // With Path=/ the cookie would apply to the second call as well, so a cookie store would show
    // itself there.
    server.reply("POST", "/login", FakeReply::jsonText(200, "{}").withHeader("Set-Cookie", "session=abc; Path=/"));
    wait(ProxiedRequest::postForJSON(server.url(QStringLiteral("/login")), Json::object()));
    wait(ProxiedRequest::postForJSON(server.url(QStringLiteral("/login")), Json::object()));
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_TRUE(server.requests()[1].header("Cookie").isEmpty());
}

TEST_F(ProxiedRequestTest, transportFailuresAreTypedAndLogged) {
    // Two ways for an exchange to break after connecting: the server closes without answering, or
    // answers with bytes that are not HTTP. Both must count as network failures.
    server.reply("POST", "/drop", FakeReply::dropConnection());
    server.reply("POST", "/garbage", FakeReply::rawBytes("NOT HTTP AT ALL\r\n\r\n"));
    const QUrl drop = server.url(QStringLiteral("/drop"));
    const std::exception_ptr dropped = failureOf(ProxiedRequest::postForJSON(drop, Json::object()));
    EXPECT_TRUE(isNetworkFailure(dropped));
    EXPECT_FALSE(httplayertest::textOfFailure<HttpTransportError>(dropped).isEmpty());
    EXPECT_TRUE(logText().contains(QStringLiteral("POST ") + drop.toString() + QStringLiteral(" -> error The server")));

    const std::exception_ptr garbage = failureOf(ProxiedRequest::postForJSON(server.url(QStringLiteral("/garbage")), Json::object()));
    EXPECT_TRUE(isNetworkFailure(garbage));
    // Network failures end up in the log but are not reported. The refused connection further down
    // is made after this check.
    EXPECT_TRUE(m_reporter->reports.empty());

    // Nothing listens on a port just released.
    quint16 closedPort = 0;
    {
        // The inner scope destroys this server, and so frees its port, before the call is made.
        FakeHttpServer gone;
        closedPort = gone.port();
    }
    const std::exception_ptr refused = failureOf(ProxiedRequest::postForJSON(
        QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(closedPort)), Json::object()));
    EXPECT_EQ(httplayertest::textOfFailure<ServerUnreachableError>(refused),
              QStringLiteral("The server could not be reached: connection refused."));
}

TEST_F(ProxiedRequestTest, plainHttpToAnotherHostIsRefusedBeforeAnyConnection) {
    // The trap only counts: a connection that reached it would make the total at the end differ
    // from zero.
    testsupport::RecordingTestProxy trap;
    setEnvironment(QStringLiteral("http_proxy"), trap.address());
    setEnvironment(QStringLiteral("https_proxy"), trap.address());
    for (const char* address : {"http://api.example.invalid/api2/x", "http://10.1.2.3/x", "ftp://127.0.0.1/x",
                                "file:///etc/passwd"}) {
        SCOPED_TRACE(address);
        const QUrl url(QString::fromLatin1(address));
        EXPECT_EQ(httplayertest::textOfFailure<UnsafeAddressError>(failureOf(ProxiedRequest::postForJSON(url, Json::object()))),
                  QStringLiteral("Only https addresses are accepted (plain http only for this machine)."));
        // A refused address must not pass for a network failure: nothing was attempted, and the
        // rule that refused it is local.
        EXPECT_FALSE(isNetworkFailure(failureOf(ProxiedRequest::getForJSON(url))));
    }
    EXPECT_EQ(trap.connectionCount(), 0);
    EXPECT_TRUE(server.requests().empty());
}

// Has no SetUp of its own, because the time-out has to be in the settings before the layer is set
// up.
class ProxiedRequestTimeoutTest : public httplayertest::HttpLayerTest {};

TEST_F(ProxiedRequestTimeoutTest, aSilentServerFailsWithTheInactivityError) {
    FakeHttpServer server;
    HttpTransportSettings settings = settingsFor(server.origin());
    // Leaves room on both sides: the slow answer comes after 100 ms and gets through, while the
    // silent path passes 300 ms and fails.
    settings.inactivityTimeout = std::chrono::milliseconds(300);
    setUpLayer(settings);
    server.reply("POST", "/silent", FakeReply::noAnswer());
    // A slow answer that keeps within the time-out still arrives.
    server.reply("POST", "/slow", FakeReply::jsonText(200, "{}").after(std::chrono::milliseconds(100)));

    EXPECT_EQ(wait(ProxiedRequest::postForJSON(server.url(QStringLiteral("/slow")), Json::object())).statusCode, 200);

    const QUrl silent = server.url(QStringLiteral("/silent"));
    const std::exception_ptr error = failureOf(ProxiedRequest::postForJSON(silent, Json::object()));
    EXPECT_EQ(httplayertest::textOfFailure<InactivityTimeoutError>(error),
              QStringLiteral("The server stopped answering (inactivity time-out)."));
    EXPECT_TRUE(isNetworkFailure(error));
    EXPECT_TRUE(logText().contains(QStringLiteral("POST ") + silent.toString() +
                                   QStringLiteral(" -> error The server stopped answering (inactivity time-out).")));
    // The timed-out POST is sent once and not repeated.
    EXPECT_EQ(server.requestsTo(QStringLiteral("/silent")).size(), 1u);
}

// A session token and a password travel in request bodies and come back in
// failing answers: neither may reach a log line or a report.
TEST_F(ProxiedRequestTest, secretsInBodiesReachNoLogAndNoReport) {
    // Distinctive values, so that finding one in a text can only mean that it leaked from the
    // body.
    const QString session = QStringLiteral("CANARY-SESSION-5b1f0c9e");
    const QString password = QStringLiteral("CANARY-PASSWORD-q7#Lx");
    // Builds a route handler that returns the request body under the given status. The status is
    // captured by value because the handler runs long after echo has returned.
    auto echo = [](int status) {
        return [status](const testsupport::RecordedRequest& request) { return FakeReply::jsonText(status, request.body); };
    };
    server.route("POST", "/echo500", echo(500));
    server.route("POST", "/echo400", echo(400));
    server.route("POST", "/echoHtml", [](const testsupport::RecordedRequest& request) {
        return FakeReply::html(200, "<!DOCTYPE html><pre>" + request.body + "</pre>");
    });
    Json body = Json::object();
    body["userEmail"] = "user@example.com";
    body["deviceSession"] = session.toStdString();
    // Puts secrets one level down and under two different keys, so masking only the top level
    // would not be enough.
    body["nested"] = Json{{"password", password.toStdString()}, {"newPassword", password.toStdString()}};

    EXPECT_NE(failureOf(ProxiedRequest::postForJSON(server.url(QStringLiteral("/echo500")), body)), nullptr);
    EXPECT_NE(failureOf(ProxiedRequest::postForJSON(server.url(QStringLiteral("/echoHtml")), body)), nullptr);
    // A 400 is returned rather than raised, so the test turns it into an UnexpectedApiResult and
    // reports it by hand, as calling code might.
    const TessarynApiResponse answered = wait(ProxiedRequest::postForJSON(server.url(QStringLiteral("/echo400")), body));
    const UnexpectedApiResult unexpected = UnexpectedApiResult::fromResponse(answered, QStringLiteral("test"));
    reportException(std::make_exception_ptr(unexpected), QStringLiteral("canary"));
    ASSERT_TRUE(answered.body.contains(session));  // the caller still gets the whole body

    QStringList everything = m_reporter->logs;
    for (const auto& report : m_reporter->reports) everything << report.message << report.context;
    everything << logText() << answered.toString() << QString::fromUtf8(unexpected.what());
    // One report each from the 500 and the HTML page, and one from the explicit reportException
    // call; the 400 adds none by itself.
    ASSERT_EQ(m_reporter->reports.size(), 3u);
    // The key survives with its value replaced by "***", which shows that the body is masked and
    // not simply left out of the report.
    EXPECT_TRUE(m_reporter->reports[0].message.contains(QStringLiteral("\"deviceSession\":\"***\"")));
    for (const QString& text : everything) {
        EXPECT_FALSE(text.contains(session)) << text.toStdString();
        EXPECT_FALSE(text.contains(password)) << text.toStdString();
    }
}

// The echoed field is what the texts are searched for. In an escaped answer the raw password does
// not occur, so searching for that alone would pass even if the escaped form had leaked.
struct EchoCase {
    const char* name;
    FakeReply reply;
    QString echoed;  // the form the answer quotes the password in
    bool raised;     // ServerInternalErrorException, else the answer is returned
};

// A server whose answer quotes what it received outside any JSON key, as
// error pages do (plain text, HTML, a reason phrase; escaped or encoded as
// such pages escape them): the request's secret values reach no error, log
// line, report or text form, in any of these forms, and the caller still
// gets the answer's body as it came.
TEST_F(ProxiedRequestTest, secretValuesOfTheRequestEchoedInAnyFormAreMasked) {
    // The characters of generated passwords that pages escape.
    const QString password = QStringLiteral("Pw&<Echo>\\/\"'+ x%9");
    const QString token = QStringLiteral("tok-5b1f0c9e");
    Json body = Json::object();
    body["userId"] = "u-1";
    body["connectionToken"] = token.toStdString();
    body["newPassword"] = password.toStdString();
    const QString jsonEscaped = QString::fromStdString(Json(password.toStdString()).dump()).mid(1).chopped(1);
    // Every reserved character is encoded here: & turns into %26, + into %2B, the blank into %20
    // and % itself into %25.
    const QString percent = QString::fromLatin1(QUrl::toPercentEncoding(password));
    // The ampersand must be replaced first, or the & of the references inserted afterwards would
    // be escaped again. The result begins Pw&#38;&#x3C;Echo> and so mixes decimal and hexadecimal
    // references.
    const QString numeric = QString(password).replace(u'&', "&#38;").replace(u'<', "&#x3C;").replace(u'\'', "&#39;");
    const QByteArray said = "Server error while handling ";
    auto plain = [](int status, const QByteArray& text) { return FakeReply::status(status, text, "text/plain"); };
    // The doctype makes the call raise whatever the status, which is why the row with numeric
    // references can use 200.
    auto page = [](int status, const QString& quoted) {
        return FakeReply::html(status, "<!DOCTYPE html><p>Server error while handling " + quoted.toUtf8() + "</p>");
    };
    // The last row has an empty body and quotes both secrets in the reason phrase only, so masking
    // has to reach beyond the body.
    const std::vector<EchoCase> cases = {
        {"500 in plain text", plain(500, said + password.toUtf8()), password, true},
        {"503 in plain text", plain(503, said + password.toUtf8()), password, true},
        {"an HTML page", page(500, password.toHtmlEscaped()), password.toHtmlEscaped(), true},
        {"an HTML page with numeric references", page(200, numeric), numeric, true},
        {"JSON under a key of its own", FakeReply::jsonText(502, "{\"error\":\"bad " + jsonEscaped.toUtf8() + "\"}"),
         jsonEscaped, true},
        {"percent-encoded", plain(500, "received newPassword=" + percent.toUtf8()), percent, true},
        {"400 in plain text, returned", plain(400, said + password.toUtf8()), password, false},
        {"409 with a reason phrase, returned",
         FakeReply::status(409, {}, {}).withReason(("Refused " + token + u' ' + password).toUtf8()), password, false},
    };
    for (const EchoCase& c : cases) {
        SCOPED_TRACE(c.name);
        server.reply("POST", "/echo", c.reply);
        const QUrl url = server.url(QStringLiteral("/echo"));
        m_reporter->reports.clear();
        m_reporter->logs.clear();
        QStringList texts;
        if (c.raised) {
            const std::exception_ptr error = failureOf(ProxiedRequest::postForJSON(url, body));
            texts << httplayertest::textOfFailure<ServerInternalErrorException>(error);
            ASSERT_EQ(m_reporter->reports.size(), 1u);
            EXPECT_EQ(m_reporter->reports[0].context, QStringLiteral("postForJson"));
            // The mask itself must be visible: a message that dropped the server's text altogether
            // would not do.
            EXPECT_TRUE(texts[0].contains(QStringLiteral("***"))) << texts[0].toStdString();
        } else {
            const TessarynApiResponse answer = wait(ProxiedRequest::postForJSON(url, body));
            // The caller's body stays as sent, secrets included; only what is derived from it is
            // masked.
            EXPECT_EQ(answer.body.toUtf8(), c.reply.body());
            const UnexpectedApiResult unexpected = UnexpectedApiResult::fromResponse(answer);
            reportException(std::make_exception_ptr(unexpected), QStringLiteral("echo"));
            // The reason phrase is already masked in the response itself, while its body is not.
            // In the exception built from that response, both are.
            texts << answer.reasonPhrase << answer.toString() << QString::fromUtf8(unexpected.what())
                  << unexpected.reasonPhrase() << unexpected.body();
        }
        for (const auto& report : m_reporter->reports) texts << report.message;
        texts << m_reporter->logs << logText();
        for (const QString& text : texts) {
            EXPECT_FALSE(text.contains(c.echoed)) << text.toStdString();
            // Checked on every row, although only the 409 answer quotes the token.
            EXPECT_FALSE(text.contains(token)) << text.toStdString();
        }
    }
}

}  // namespace
