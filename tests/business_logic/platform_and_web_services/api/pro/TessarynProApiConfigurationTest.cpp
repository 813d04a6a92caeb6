// The company configuration, the suggested websites, the OpenID Connect code
// redemption and the browser set-up preference.

#include "business_logic/business_state/exceptions/ApiExceptions.h"
#include "business_logic/platform_and_web_services/api/pro/ProApiTestFixture.h"

#include <gtest/gtest.h>

using proapitest::droppingValue;
using proapitest::ProApiTest;
using testsupport::FakeReply;

namespace {

// Checks four calls against the fake server: the company configuration, the website list, the
// redemption of an OpenID Connect code and the browser set-up preference. Tables of scripted
// answers fix which status and body lead to which outcome, and other tests let the fake answer
// from its state, then compare the returned values and the exact keys of the recorded requests.
// The small helpers give the calls the common shape the tables need. The configuration and the
// code redemption are static calls that take the server's address, whereas the others go through
// the fixture's client.
class ProConfigurationTest : public ProApiTest {
protected:
    // Not static like its neighbours, because it needs the fake's address; the client it is given
    // goes unused.
    QCoro::Task<> config(TessarynProApi&) { return droppingValue(TessarynProApi::getProConfig(pro->serverUrl())); }
    static QCoro::Task<> urls(TessarynProApi& a) { return droppingValue(a.getUrlList()); }
    static QCoro::Task<> getPreference(TessarynProApi& a) { return droppingValue(a.getBrowserSetupPreference()); }
    static QCoro::Task<> setPreference(TessarynProApi& a) { return a.setBrowserSetupPreference(true); }

    // Redeems a code at the fake; failures lists the texts given to the failure handle.
    std::optional<SSOAuthenticatedResult> redeem(const QString& code, QStringList& failures) {
        // The handle keeps a reference to the caller's list. This is sound because wait runs the
        // task to its end before redeem returns.
        return wait(TessarynProApi::authenticateWithOpenidAuthCode(
            code, pro->serverUrl(), QStringLiteral("verifier"), QStringLiteral("nonce-1"),
            [&failures](const QString& text) { failures << text; },
            QStringLiteral("https://idp.company.example/.well-known/openid-configuration")));
    }
};

TEST_F(ProConfigurationTest, bankAnswerRules) {
    // Gives the client a session first, so the website rows test the scripted answers and not a
    // missing log-in.
    unlock();
    const proapitest::ProCall configCall = [this](TessarynProApi& a) { return config(a); };
    // The configuration is refused on 301, 404 and 400, yet read on 403, so no general check of
    // the status applies. The website list has a boundary instead: 399 is read and 400 is refused,
    // with the same body. A new address must not be plain http, and a missing name or url is a
    // type error.
    expectOutcomes({
        {"config: 301", "bank-config", {FakeReply::status(301).withHeader("Location", "/elsewhere")}, configCall,
         "ProServerNotFoundException"},
        {"config: 404", "bank-config", {FakeReply::status(404)}, configCall, "ProServerNotFoundException"},
        {"config: 400", "bank-config", {FakeReply::json(400, Json{{"bankName", "Company"}})}, configCall,
         "UnexpectedApiResult"},
        {"config: read whatever the status", "bank-config", {FakeReply::json(403, Json{{"bankName", "Company"}})},
         configCall, "ok"},
        {"config: http new address", "bank-config",
         {FakeReply::json(200, Json{{"bankName", "Company"}, {"newUrl", "http://pro.company.invalid"}})}, configCall,
         "JsonFormatError"},
        {"config: no name", "bank-config", {FakeReply::json(200, Json::object())}, configCall, "JsonTypeError"},
        {"urls: 399", "url-list", {FakeReply::json(399, Json{{"urlList", Json::array()}})}, urls, "ok"},
        {"urls: 400", "url-list", {FakeReply::json(400, Json{{"urlList", Json::array()}})}, urls,
         "UnexpectedApiResult"},
        {"urls: element without url", "url-list", {FakeReply::json(200, Json{{"urlList", Json::array({Json{{"name", "x"}}})}})},
         urls, "JsonTypeError"},
    });
}

TEST_F(ProConfigurationTest, configurationAndWebsitesFromTheServer) {
    pro->state().bankConfig = Json{{"bankName", "Company"},
                                   {"newUrl", "https://pro2.company.invalid"},
                                   {"preventUpdatePopup", true}};
    // The slash added at the end must not spoil the path: the request still has to arrive at
    // "bank-config", as the count below shows.
    const ProConfigResponse response = wait(TessarynProApi::getProConfig(pro->serverUrl() + u'/'));
    EXPECT_EQ(response.bankName, QStringLiteral("Company"));
    EXPECT_EQ(response.newUrl, QStringLiteral("https://pro2.company.invalid"));
    EXPECT_TRUE(response.preventUpdatePopup);
    // Asserted, since the next line takes the first recorded request.
    ASSERT_EQ(pro->countOf(QStringLiteral("bank-config")), 1u);
    // Compared as raw bytes: the request sends an empty object, with no user, device or session in
    // it.
    EXPECT_EQ(pro->requestsTo(QStringLiteral("bank-config"))[0].body, QByteArray("{}"));

    pro->state().urlList = Json::array({Json{{"name", "Intranet"}, {"url", "https://intranet.company.example"}}});
    unlock();
    const std::vector<WebsiteConfig> list = wait(api->getUrlList());
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, QStringLiteral("Intranet"));
    // Lists are compared in order, so this fixes the sequence of the keys as well as their names.
    EXPECT_EQ(pro->requestsTo(QStringLiteral("url-list"))[0].jsonKeys(),
              (QStringList{"userEmail", "deviceId", "deviceSession", "appVersion"}));
}

TEST_F(ProConfigurationTest, openidCodeRedemption) {
    QStringList failures;
    const std::optional<SSOAuthenticatedResult> result = redeem(pro->state().validAuthCode, failures);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->email, QStringLiteral("alice@company.example"));
    // The session returned must be the one the fake granted last, so it was not altered on the
    // way.
    EXPECT_EQ(result->openidSession, pro->state().grantedSessions.back());
    EXPECT_TRUE(failures.isEmpty());
    // The text form of the result leaves the session out, so that it can be logged without giving
    // it away.
    EXPECT_FALSE(result->toString().contains(result->openidSession));
    const testsupport::RecordedRequest request = pro->requestsTo(QStringLiteral("authenticate-with-openid-auth-code"))[0];
    // The whole list is fixed, so a key added to or dropped from the request fails here.
    EXPECT_EQ(request.jsonKeys(),
              (QStringList{"openidConfigurationUrl", "scope", "authCode", "redirectUri", "codeVerifier", "nonce"}));
    EXPECT_EQ(request.json()["scope"], "openid email");
    EXPECT_EQ(request.json()["redirectUri"], "tessaryn://openidconnect/");

    // authentication_failed: the handle fails, nothing is raised, nothing returned.
    EXPECT_FALSE(redeem(QStringLiteral("wrong-code"), failures));
    // Exactly one entry: the successful redemption before it added none, and the failed one called
    // the handle once.
    EXPECT_EQ(failures, QStringList{QStringLiteral("authentication_failed")});
    EXPECT_TRUE(m_reporter->logs.contains(QStringLiteral("authenticate error: authentication_failed")));
}

TEST_F(ProConfigurationTest, openidAnswerRules) {
    struct OidcCase {
        const char* name;
        FakeReply reply;
        const char* expected;
    };
    // Only "authentication_failed" goes to the handle; these cases end in an exception or succeed.
    // 201 is refused even with a complete answer. Another error is passed over if a session and an
    // e-mail address come with it, but leads to UnexpectedApiResult alone. A nonce of the wrong
    // type is a type error, and a missing e-mail address is not.
    const std::vector<OidcCase> cases = {
        {"201", FakeReply::json(201, Json{{"openidSession", "s"}, {"email", "e"}}), "UnexpectedApiResult"},
        {"other error then a session", FakeReply::json(200, Json{{"error", "notice"}, {"openidSession", "s"}, {"email", "e"}}),
         "ok"},
        {"other error alone", FakeReply::json(200, Json{{"error", "notice"}}), "UnexpectedApiResult"},
        {"nonce not a text", FakeReply::json(200, Json{{"openidSession", "s"}, {"email", "e"}, {"nonce", 4}}),
         "JsonTypeError"},
        {"no e-mail", FakeReply::json(200, Json{{"openidSession", "s"}}), "UnexpectedApiResult"},
    };
    for (const OidcCase& c : cases) {
        SCOPED_TRACE(c.name);
        pro->reply(QStringLiteral("authenticate-with-openid-auth-code"), c.reply);
        // New for each row, so a text given in one row cannot be counted in another.
        QStringList failures;
        EXPECT_EQ(proapitest::outcomeOf(TessarynProApi::authenticateWithOpenidAuthCode(
                      QStringLiteral("c"), pro->serverUrl(), QStringLiteral("v"), QStringLiteral("n"),
                      [&failures](const QString& text) { failures << text; }, QStringLiteral("https://idp.example"))),
                  c.expected);
        // Holds for the rows that throw as well: a caller learns of such a failure by the
        // exception alone, not twice.
        EXPECT_TRUE(failures.isEmpty());
    }
}

TEST_F(ProConfigurationTest, browserPreferenceStatusRules) {
    unlock();
    // Reading accepts 399 and refuses 400, while setting lets 400 pass and refuses 401 and 403. In
    // the 401 row the single scripted answer repeats, so the attempt after re-authentication is
    // refused too and the error reaches the caller.
    expectOutcomes({
        {"get: 200", "get-browser-setup-preference", {FakeReply::json(200, Json{{"adminForceSafeBrowserSetup", true}})},
         getPreference, "ok"},
        {"get: 399", "get-browser-setup-preference", {FakeReply::json(399, Json::object())}, getPreference, "ok"},
        {"get: 400", "get-browser-setup-preference", {FakeReply::json(400, Json::object())}, getPreference,
         "UnexpectedApiResult"},
        {"set: 200", "set-browser-setup-preference", {FakeReply::status(200)}, setPreference, "ok"},
        {"set: 400 succeeds", "set-browser-setup-preference", {FakeReply::status(400)}, setPreference, "ok"},
        {"set: 401 after the retry", "set-browser-setup-preference", {FakeReply::status(401)}, setPreference,
         "UnexpectedApiResult"},
        {"set: 403", "set-browser-setup-preference", {FakeReply::status(403)}, setPreference, "UnexpectedApiResult"},
    });
}

// A flag the answer leaves out (or gives as null) is false; a flag of another
// type is a malformed answer.
TEST_F(ProConfigurationTest, browserPreferenceFlagsOfAnAnswer) {
    struct Case {
        const char* name;
        Json body;
        BrowserSetupPreferences expected;
    };
    // The expected pair is the administrator's flag, then the user's. The rows with one flag set
    // would fail if the two were swapped.
    const Case cases[] = {
        {"neither flag", Json::object(), {false, false}},
        {"both null", Json{{"adminForceSafeBrowserSetup", nullptr}, {"userUseSafeBrowserSetup", nullptr}}, {false, false}},
        {"administrator only", Json{{"adminForceSafeBrowserSetup", true}}, {true, false}},
        {"user only", Json{{"userUseSafeBrowserSetup", true}}, {false, true}},
        {"both", Json{{"adminForceSafeBrowserSetup", true}, {"userUseSafeBrowserSetup", true}}, {true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the script of the row before, so each call reads the body of its own row.
        pro->replySequence(QStringLiteral("get-browser-setup-preference"), {FakeReply::json(200, c.body)});
        EXPECT_EQ(wait(api->getBrowserSetupPreference()), c.expected);
    }
    // The text "true" is not converted to a boolean, and a list is refused even though it has no
    // flags to misread.
    expectOutcomes({
        {"a flag as text", "get-browser-setup-preference",
         {FakeReply::json(200, Json{{"adminForceSafeBrowserSetup", "true"}})}, getPreference, "JsonTypeError"},
        {"not an object", "get-browser-setup-preference", {FakeReply::json(200, Json::array())}, getPreference,
         "JsonTypeError"},
    });
}

// Starts without unlock, unlike the tests with status tables, to show what each call needs:
// reading works with no session, setting has to get one.
TEST_F(ProConfigurationTest, browserPreferenceAgainstTheServer) {
    pro->state().adminForceSafeBrowserSetup = true;
    const BrowserSetupPreferences before = wait(api->getBrowserSetupPreference());
    EXPECT_TRUE(before.adminForceSafeBrowserSetup);
    EXPECT_FALSE(before.userUseSafeBrowserSetup);
    // No deviceSession among the keys, which is why the read above works before any
    // authentication.
    EXPECT_EQ(pro->requestsTo(QStringLiteral("get-browser-setup-preference"))[0].jsonKeys(),
              (QStringList{"userEmail", "deviceId", "appVersion"}));

    // Needed for the next call: authenticating again uses the master password, and no session has
    // been set up so far.
    api->setMasterPassword(proapitest::kMasterPassword);
    wait(api->setBrowserSetupPreference(true));  // re-authenticates on the way
    EXPECT_TRUE(pro->state().userUseSafeBrowserSetup);
    // Entry 1 is the second request to this route, the one repeated after re-authentication. It
    // must carry the session and still hold the preference of the first attempt.
    EXPECT_EQ(pro->requestsTo(QStringLiteral("set-browser-setup-preference"))[1].jsonKeys(),
              (QStringList{"userEmail", "deviceId", "deviceSession", "appVersion", "forceUseSafeBrowserSetup"}));
    EXPECT_EQ(pro->bodiesOf(QStringLiteral("set-browser-setup-preference"))[1]["forceUseSafeBrowserSetup"], true);
}

}  // namespace
