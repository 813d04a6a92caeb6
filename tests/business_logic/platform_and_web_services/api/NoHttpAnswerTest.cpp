// Which failures of a real request count as "no HTTP answer was received"
// (the server could not be reached, or stayed silent), as the Pro unlock and
// the Pro synchronisation tell them apart from answers that went wrong.

#include "business_logic/platform_and_web_services/api/HttpTransportError.h"

#include "business_logic/platform_and_web_services/api/HttpLayerTestFixture.h"
#include "business_logic/platform_and_web_services/api/ProxiedRequest.h"
#include "support/FakeHttpServer.h"
#include "support/TestCertificates.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

using testsupport::FakeHttpServer;
using testsupport::FakeReply;

namespace {

// Provokes each failure with a real request on the local machine, captures it as an exception
// pointer and hands that to isNoHttpAnswerFailure. One table drives all the requests through a
// single HTTP layer, and two direct calls then cover inputs that no request produced.
class NoHttpAnswerTest : public httplayertest::HttpLayerTest {};

TEST_F(NoHttpAnswerTest, onlyAnUnreachableOrSilentServerGaveNoAnswer) {
    FakeHttpServer server;
    FakeHttpServer certified(testsupport::TestCertificates::shared().serverConfiguration());
    quint16 closedPort = 0;
    {
        // Leaving this scope destroys the server while its port number lives on, so the first row
        // connects to a port where nothing listens any more.
        FakeHttpServer gone;
        closedPort = gone.port();
    }
    HttpTransportSettings settings = settingsFor(server.origin());
    // Keeps the wait on /silent short. The other rows must end in their own way within these 300
    // ms, or they would turn into time-outs too.
    settings.inactivityTimeout = std::chrono::milliseconds(300);
    setUpLayer(settings);
    server.reply("POST", "/drop", FakeReply::dropConnection());
    server.reply("POST", "/silent", FakeReply::noAnswer());
    // A 500 still proves that the server was reached and replied, hence false in the table.
    server.reply("POST", "/error", FakeReply::status(500, "{}"));
    certified.reply("POST", "/x", FakeReply::jsonText(200, "{}"));

    struct Row {
        const char* name;
        QUrl url;
        bool noAnswer;
    };
    for (const Row& row : {Row{"connection refused", QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(closedPort)), true},
                           Row{"connection dropped", server.url(QStringLiteral("/drop")), true},
                           Row{"inactivity time-out", server.url(QStringLiteral("/silent")), true},
                           Row{"server error", server.url(QStringLiteral("/error")), false},
                           Row{"certificate of an untrusted authority", certified.url(QStringLiteral("/x")), false}}) {
        SCOPED_TRACE(row.name);
        const std::exception_ptr failure = failureOf(ProxiedRequest::postForJSON(row.url, Json::object()));
        EXPECT_EQ(isNoHttpAnswerFailure(failure), row.noAnswer);
    }
    // A null pointer stands for no failure at all, so the check has to handle it without
    // rethrowing, which would be undefined behaviour.
    EXPECT_FALSE(isNoHttpAnswerFailure(nullptr));
    EXPECT_FALSE(isNoHttpAnswerFailure(std::make_exception_ptr(std::runtime_error("other"))));
}

}  // namespace
