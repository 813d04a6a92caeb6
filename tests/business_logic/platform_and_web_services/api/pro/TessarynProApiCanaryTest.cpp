// After a run with failures, neither the master password nor any session text
// appears in a log line, the local log file or a report.

#include "business_logic/business_state/exceptions/ApiExceptions.h"
#include "business_logic/platform_and_web_services/api/pro/ProApiTestFixture.h"
#include "business_logic/services/foundation/ErrorReporter.h"

#include <gtest/gtest.h>

using proapitest::ProApiTest;
using testsupport::FakeProServerState;
using testsupport::FakeReply;

namespace {

// Provokes failures while secrets are in play, then searches everything that was logged or
// reported for them. The run goes from the unlock through expired sessions, unusable answers that
// carry sessions, a device-only call, a single sign-on and a dropped connection. Afterwards the
// secrets are gathered from the test's own constants, the sessions the fake granted and the
// challenge responses it recorded, and each is looked for in each text. Every step has to come
// before the gathering, or its secrets and texts would be missed.
class ProCanaryTest : public ProApiTest {
protected:
    // Runs a call that must fail and reports its error as the calling story would.
    void failAndReport(const proapitest::ProCall& call, const char* context) {
        // A call that succeeds is marked as a failure but does not end the test, so the later
        // steps still run.
        try {
            testsupport::runTask(call(*api));
            ADD_FAILURE() << context << " succeeded";
        } catch (...) {
            reportException(std::current_exception(), QString::fromUtf8(context));
        }
    }
};

TEST_F(ProCanaryTest, noSecretInLogsOrReports) {
    const QString canarySession = QStringLiteral("canary-session-7f3a9c");
    unlock();
    pro->state().deviceSessions.clear();  // the session expires: the next call re-authenticates
    wait(api->getUrlList());

    // Answers carrying sessions that the client cannot use.
    pro->reply(QStringLiteral("get-vault-data"),
               FakeReply::json(200, Json{{"deviceSession", proapitest::proText(*api->deviceSession())},
                                         {"encryptedData", 5}}));
    // The answer holds the session really in use, beside an encryptedData of the wrong type, so
    // the error arises from a body with a live secret in it.
    failAndReport([](TessarynProApi& a) { return proapitest::droppingValue(a.getVaultData()); }, "getVaultData");
    pro->reply(QStringLiteral("authenticate"),
               FakeReply::json(200, Json{{"error", "expired"}, {"deviceSession", proapitest::proText(canarySession)}}));
    // With no session left on the server, the next call has to authenticate again and meets the
    // scripted "expired" answer carrying the canary session.
    pro->state().deviceSessions.clear();
    failAndReport([](TessarynProApi& a) { return proapitest::droppingValue(a.getAuthorizedDevices()); },
                  "getAuthorizedDevices");

    // Device-only session, then a refused call that echoes it.
    pro->handle(QStringLiteral("device-only-call"), pro->withDeviceOnlySession([](const Json& body, FakeProServerState&) {
        return FakeReply::json(403, Json{{"error", "denied"}, {"deviceOnlySession", body.at("deviceOnlySession")}});
    }));
    const TessarynApiResponse refused =
        wait(api->_postWithDeviceOnlyAuth(QStringLiteral("device-only-call"), Json::object()));
    // The refused answer echoes the device-only session, and the error built from it is reported
    // like one that was thrown.
    reportException(std::make_exception_ptr(UnexpectedApiResult::fromResponse(refused)), QStringLiteral("deviceOnly"));

    // A single sign-on session in an unusable answer.
    pro->reply(QStringLiteral("authenticate-with-openid-auth-code"),
               FakeReply::json(500, Json{{"openidSession", "canary-openid-51d2"}}));
    failAndReport(
        [this](TessarynProApi&) {
            return proapitest::droppingValue(TessarynProApi::authenticateWithOpenidAuthCode(
                QStringLiteral("code"), pro->serverUrl(), QStringLiteral("v"), QStringLiteral("n"), {},
                QStringLiteral("https://idp.example")));
        },
        "sso");

    pro->reply(QStringLiteral("update-device-metadata"), FakeReply::jsonText(403, "not json"));
    EXPECT_FALSE(wait(api->updateDeviceMetadata(QStringLiteral("Laptop"), QStringLiteral("Debian 12"))));
    pro->reply(QStringLiteral("disconnect"), FakeReply::dropConnection());
    // Must return normally although the connection is dropped; an exception here would end the
    // test.
    wait(api->disconnect());

    // The two canaries are listed by hand because they come from scripted answers.
    QStringList secrets = {proapitest::kMasterPassword, canarySession, QStringLiteral("canary-openid-51d2")};
    for (const QString& session : pro->state().grantedSessions) secrets << session;
    // The challenge responses the client sent.
    for (const testsupport::RecordedRequest& request : pro->http().requests()) {
        const Json body = request.json();
        for (const char* key : {"deviceChallengeResponse", "passwordChallengeResponse"}) {
            // Requests differ in shape, so the type is checked before each access; bodies without
            // these keys add nothing.
            if (body.is_object() && body.contains(key) && body.at(key).is_string()) {
                secrets << QString::fromStdString(body.at(key).get<std::string>());
            }
        }
    }
    // Guards against a search that passes because there was little to look for: the three fixed
    // secrets alone are not enough.
    ASSERT_GE(secrets.size(), 8);
    ASSERT_GE(pro->state().grantedSessions.size(), 3u);

    QStringList texts = m_reporter->logs;
    for (const RecordingErrorReporter::Report& report : m_reporter->reports) {
        texts << report.message << report.context;
        // Hints are searched too, since a report can carry a secret there while its message and
        // context hold none.
        for (auto it = report.hints.cbegin(); it != report.hints.cend(); ++it) texts << it.value().toString();
    }
    texts << logText();
    // The test reports four errors itself, three through failAndReport and the device-only one, so
    // at least two more must come from the calls themselves.
    EXPECT_GE(m_reporter->reports.size(), 6u);
    for (const QString& secret : secrets) {
        for (const QString& text : texts) {
            EXPECT_FALSE(text.contains(secret)) << "a secret appears in: " << text.left(300).toStdString();
        }
    }
}

}  // namespace
