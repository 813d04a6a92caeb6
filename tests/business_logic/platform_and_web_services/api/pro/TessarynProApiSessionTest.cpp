// The Pro server client's sessions: full re-authentication against the fake
// server's checks, single flight, the device-only session, disconnect and the
// address rule.

#include "business_logic/business_state/exceptions/ApiExceptions.h"
#include "business_logic/business_state/exceptions/AuthenticationExceptions.h"
#include "business_logic/platform_and_web_services/api/HttpTransportError.h"
#include "business_logic/platform_and_web_services/api/pro/ProApiTestFixture.h"
#include "business_logic/platform_and_web_services/api/pro/TessarynProApiErrors.h"
#include "business_logic/services/foundation/JsonRead.h"

#include <gtest/gtest.h>

using proapitest::ProApiTest;
using proapitest::proText;
using testsupport::FakeProServerState;
using testsupport::FakeReply;

namespace {

// Tests how the client obtains, shares, renews and drops its two sessions, and which server
// addresses it accepts. A full session needs the master password and a device signature; a
// device-only session needs the signature alone. A call answered 401 makes the client authenticate
// again and send the request once more, and calls that fail together share that one
// authentication. The tests watch this from the server's side, through the recorded requests and
// the counters in pro->state(), and compare it with what `api` holds.
class ProSessionTest : public ProApiTest {};

TEST_F(ProSessionTest, fullReauthPassesTheServersSignatureAndPasswordChecks) {
    // Just hands the password to the client. The session comes from fullReauth(), which has to
    // follow.
    api->setMasterPassword(proapitest::kMasterPassword);
    wait(api->fullReauth());

    // An ASSERT, since the next line reads the first granted session.
    ASSERT_EQ(pro->state().grantedSessions.size(), 1u);
    EXPECT_EQ(api->deviceSession(), pro->state().grantedSessions[0]);
    EXPECT_EQ(pro->state().acceptedDeviceSignatures, 1);
    EXPECT_EQ(pro->state().acceptedPasswordResponses, 1);
    // Neither counter can be negative, so a sum of 0 proves both are 0. A first attempt that was
    // refused and then repeated would show here.
    EXPECT_EQ(pro->state().refusedDeviceSignatures + pro->state().refusedPasswordResponses, 0);
    const std::vector<Json> challenges = pro->bodiesOf(QStringLiteral("get-authentication-challenges"));
    // A single request brings the challenges for both the password and the device.
    ASSERT_EQ(challenges.size(), 1u);
    EXPECT_EQ(pro->requestsTo(QStringLiteral("get-authentication-challenges"))[0].jsonKeys(),
              (QStringList{"userEmail", "deviceId"}));
    // Both answers go in one request. Here deviceId stands before userEmail, the reverse of the
    // challenge request, and the comparison is sensitive to that order.
    EXPECT_EQ(pro->requestsTo(QStringLiteral("authenticate"))[0].jsonKeys(),
              (QStringList{"deviceId", "userEmail", "passwordChallengeResponse", "deviceChallengeResponse"}));
}

// The client cannot tell that the password is wrong by itself: it answers the challenge, and the
// server's refusal becomes the exception.
TEST_F(ProSessionTest, aWrongPasswordIsRefusedByTheServer) {
    api->setMasterPassword(QStringLiteral("not the password"));
    EXPECT_EQ(outcome([](TessarynProApi& a) { return a.fullReauth(); }), "WrongMasterPasswordException");
    EXPECT_EQ(pro->state().refusedPasswordResponses, 1);
    // A refused attempt must leave no session behind, or later calls would send it.
    EXPECT_FALSE(api->deviceSession());
}

// Gives the same exception as a wrong password, so callers handle both alike, but no request may
// leave the client.
TEST_F(ProSessionTest, withoutAMasterPasswordFullReauthFailsWithoutSendingAnything) {
    EXPECT_EQ(outcome([](TessarynProApi& a) { return a.fullReauth(); }), "WrongMasterPasswordException");
    EXPECT_EQ(pro->http().requestCount(), 0u);
}

TEST_F(ProSessionTest, twoCallsAnswered401TogetherShareOneReauthenticationAndRetryWithTheNewSession) {
    api->setMasterPassword(proapitest::kMasterPassword);
    // QCoro tasks start running when they are created, so both calls are under way before the
    // first wait. Waiting for one before starting the other would no longer test the sharing.
    auto first = api->getVaultData();
    auto second = api->getVaultData();
    const ProDataResponse a = wait(std::move(first));
    const ProDataResponse b = wait(std::move(second));
    EXPECT_EQ(a.encryptedData, pro->state().encryptedData);
    EXPECT_EQ(b.encryptedData, pro->state().encryptedData);

    EXPECT_EQ(pro->countOf(QStringLiteral("get-authentication-challenges")), 1u);
    EXPECT_EQ(pro->countOf(QStringLiteral("authenticate")), 1u);
    const std::vector<Json> bodies = pro->bodiesOf(QStringLiteral("get-vault-data"));
    // Two calls, each sent twice. Both first sendings come before either retry, because the
    // retries wait for the shared authentication.
    ASSERT_EQ(bodies.size(), 4u);
    const std::string session = proText(pro->state().grantedSessions.at(0));
    // Before any authentication the session slot is sent as null, and the server answers it with
    // 401.
    EXPECT_TRUE(bodies[0]["deviceSession"].is_null());
    EXPECT_TRUE(bodies[1]["deviceSession"].is_null());
    EXPECT_EQ(bodies[2]["deviceSession"], session);
    EXPECT_EQ(bodies[3]["deviceSession"], session);
    // The session is put in place: the key keeps its position.
    EXPECT_EQ(pro->requestsTo(QStringLiteral("get-vault-data"))[3].jsonKeys(),
              (QStringList{"userEmail", "deviceId", "deviceSession", "appVersion"}));
}

// An upload's body (megabytes of encrypted data) is made anew for its second
// sending: the same data and keys, the new session in its place.
TEST_F(ProSessionTest, anUploadAnswered401IsMadeAgainWithTheNewSession) {
    api->setMasterPassword(proapitest::kMasterPassword);
    // Copied before the call, because the server replaces its stamp when it accepts the upload.
    const QString stamp = pro->state().lastUpdatedAt;
    const QString updated = wait(api->updateVaultData(stamp, QStringLiteral("formatP003-new"), VaultStats{}));
    EXPECT_EQ(updated, pro->state().lastUpdatedAt);
    // The returned stamp is the new one. A caller must keep it for the next upload, since the old
    // one no longer matches the server.
    EXPECT_NE(updated, stamp);
    EXPECT_EQ(pro->countOf(QStringLiteral("authenticate")), 1u);
    const std::vector<Json> bodies = pro->bodiesOf(QStringLiteral("update-vault-data"));
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_TRUE(bodies[0]["deviceSession"].is_null());
    EXPECT_EQ(bodies[1]["deviceSession"], proText(pro->state().grantedSessions.at(0)));
    // Both sendings carry the same data and the original stamp; just the session may differ
    // between them.
    for (const Json& body : bodies) {
        EXPECT_EQ(body["newEncryptedData"], "formatP003-new");
        EXPECT_EQ(body["lastUpdatedAt"], proText(stamp));
    }
    // Compared with the first sending rather than with a fixed list, so the check holds if the
    // request gains a key.
    EXPECT_EQ(pro->requestsTo(QStringLiteral("update-vault-data"))[1].jsonKeys(),
              pro->requestsTo(QStringLiteral("update-vault-data"))[0].jsonKeys());
}

TEST_F(ProSessionTest, aFailedReauthenticationFailsEveryCallThatJoinedIt) {
    api->setMasterPassword(QStringLiteral("not the password"));
    // Two different calls on different routes, to show that the shared authentication belongs to
    // the client and not to a route.
    auto first = api->getUrlList();
    auto second = api->renameDevice(QStringLiteral("d"), QStringLiteral("n"));
    // Each waiting call gets the error itself. If the failure reached just the call that started
    // the authentication, the other would hang or go on without a session.
    EXPECT_EQ(proapitest::outcomeOf(std::move(first)), "WrongMasterPasswordException");
    EXPECT_EQ(proapitest::outcomeOf(std::move(second)), "WrongMasterPasswordException");
    EXPECT_EQ(pro->countOf(QStringLiteral("authenticate")), 1u);
    // A count of 1 for each route shows that no retry was sent after the failed authentication.
    EXPECT_EQ(pro->countOf(QStringLiteral("url-list")), 1u);
    EXPECT_EQ(pro->countOf(QStringLiteral("rename-device")), 1u);
}

TEST_F(ProSessionTest, aRetryAnswered401IsReturnedWithoutASecondReauthentication) {
    api->setMasterPassword(proapitest::kMasterPassword);
    // This reply answers both the first request and the retry, so the server keeps refusing
    // although the new authentication succeeded.
    pro->reply(QStringLiteral("get-vault-data"), FakeReply::jsonText(401, R"({"error":"no_access"})"));
    // The null deviceSession is the slot the client fills for the retry. A body without that key
    // is resent unchanged, as the next test shows.
    Json body = Json{{"userEmail", "alice@company.example"}, {"deviceSession", nullptr}};
    // The raw answer comes back instead of an exception, which leaves the judgement of a final 401
    // to the calling method.
    const TessarynApiResponse answer = wait(api->_postWithReauth(QStringLiteral("get-vault-data"), body));
    EXPECT_EQ(answer.statusCode, 401);
    EXPECT_EQ(pro->countOf(QStringLiteral("authenticate")), 1u);
    // The first request and one retry make 2. Without this limit, a server that refuses a valid
    // session would cause an endless loop.
    EXPECT_EQ(pro->countOf(QStringLiteral("get-vault-data")), 2u);
}

// The client must not add a deviceSession key the caller did not put there.
TEST_F(ProSessionTest, aBodyWithoutASessionIsResentUnchanged) {
    api->setMasterPassword(proapitest::kMasterPassword);
    pro->replySequence(QStringLiteral("custom"), {FakeReply::status(401), FakeReply::jsonText(200, "{}")});
    const Json body = Json{{"b", 1}, {"a", "x"}};
    EXPECT_EQ(wait(api->_postWithReauth(QStringLiteral("custom"), body)).statusCode, 200);
    const std::vector<Json> sent = pro->bodiesOf(QStringLiteral("custom"));
    ASSERT_EQ(sent.size(), 2u);
    // Compares the bodies as they were sent, so even a change in key order would fail.
    EXPECT_EQ(pro->requestsTo(QStringLiteral("custom"))[1].body, pro->requestsTo(QStringLiteral("custom"))[0].body);
}

TEST_F(ProSessionTest, a404OnAFullSessionCallIsAMissingServer) {
    // The 404 is scripted as the first answer, so the rule is reached without a session or a
    // master password.
    pro->reply(QStringLiteral("url-list"), FakeReply::status(404));
    EXPECT_EQ(outcome([](TessarynProApi& a) { return proapitest::droppingValue(a.getUrlList()); }),
              "ProServerNotFoundException");
}

TEST_F(ProSessionTest, emptyDataFailsFullReauthButNotTheDeviceOnlyOne) {
    // Without vault data the server sends a device challenge alone, so there is nothing to check
    // the master password against.
    pro->state().hasVaultData = false;
    api->setMasterPassword(proapitest::kMasterPassword);
    try {
        wait(api->fullReauth());
        // Reached when no exception was thrown; without it the test would pass silently in that
        // case.
        ADD_FAILURE() << "fullReauth succeeded";
    } catch (const ReauthenticationWithDeviceChallengeError& e) {
        EXPECT_STREQ(e.what(), "Should not reauthenticate with a DeviceChallenge");
    }
    // The full authentication stops after reading the challenges and sends no answer to them.
    EXPECT_EQ(pro->countOf(QStringLiteral("authenticate")), 0u);

    // The same server state is no obstacle here, since this path proves the device and not the
    // password.
    wait(api->_deviceOnlyReauth());
    // Ends the test before the next line dereferences an empty optional.
    ASSERT_TRUE(api->deviceOnlySession());
    EXPECT_TRUE(pro->state().deviceOnlySessions.count(*api->deviceOnlySession()));
    // The one accepted signature comes from the device-only path, as the full one stopped before
    // sending any.
    EXPECT_EQ(pro->state().acceptedDeviceSignatures, 1);
}

TEST_F(ProSessionTest, blockedGivesTheServersRetryDate) {
    api->setMasterPassword(proapitest::kMasterPassword);
    // The refusal arrives with status 200, so the client has to read the error key before it takes
    // the answer for a success.
    pro->reply(QStringLiteral("authenticate"),
               FakeReply::json(200, Json{{"error", "blocked"}, {"nextRetryDate", "2031-05-01T10:15:00.000Z"}}));
    try {
        wait(api->fullReauth());
        ADD_FAILURE() << "fullReauth succeeded";
    } catch (const AuthBlockedException& e) {
        // Compared as a parsed date, so the exception must carry a point in time and not just the
        // server's text.
        EXPECT_EQ(e.nextRetryDate(), *DateTimeValue::fromIso8601("2031-05-01T10:15:00.000Z"));
    }
    EXPECT_TRUE(m_reporter->logs.contains(QStringLiteral("authenticate error: blocked")));
}

// The server chooses the costs of the key derivation, so the client has to bound them: too low
// weakens the derived key, too high would exhaust the device's memory or time.
TEST_F(ProSessionTest, serverChosenArgon2CostsOutsideTheBoundsAreRefusedBeforeAnyDerivation) {
    struct CostCase {
        const char* name;
        int64_t cpuCost;
        int64_t memoryCost;
        const char* key;
    };
    // Each case moves one cost out of bounds. 2048LL * 1024 * 1024 is 2147483648, one more than a
    // 32-bit int can hold, so the LL suffix is needed; 64 * 1024 * 1024 is 67108864 and fits.
    const std::vector<CostCase> cases = {
        {"one pass", 1, 64 * 1024 * 1024, "cpuCost"},
        {"eleven passes", 11, 64 * 1024 * 1024, "cpuCost"},
        {"8 MiB", 2, 8 * 1024 * 1024, "memoryCost"},
        {"2 GiB", 2, 2048LL * 1024 * 1024, "memoryCost"},
    };
    api->setMasterPassword(proapitest::kMasterPassword);
    for (const CostCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Both costs are set in each turn, so a bad value from the case before cannot cause the
        // refusal.
        pro->state().account.cpuCost = c.cpuCost;
        pro->state().account.memoryCost = c.memoryCost;
        try {
            wait(api->fullReauth());
            ADD_FAILURE() << "fullReauth succeeded";
        } catch (const JsonFormatError& e) {
            // The key names the cost that was refused, which shows that the case failed for its
            // own reason.
            EXPECT_EQ(e.key(), c.key);
        }
    }
    // Counted over all four cases, as the recorded requests are not cleared between them.
    EXPECT_EQ(pro->countOf(QStringLiteral("authenticate")), 0u);
    EXPECT_FALSE(api->deviceSession());
}

TEST_F(ProSessionTest, aMissingDeviceKeyPairIsAProgrammingErrorNamingTheVault) {
    // The fixture provides a key pair, so its file is removed before the client has to sign.
    QFile::remove(pathOf(ProDeviceAuthenticationKeyPairPersistor::fileName(proapitest::kVaultIndex)));
    api->setMasterPassword(proapitest::kMasterPassword);
    try {
        wait(api->fullReauth());
        ADD_FAILURE() << "fullReauth succeeded";
    } catch (const MissingDeviceKeyPairError& e) {
        EXPECT_EQ(e.vaultIndex(), proapitest::kVaultIndex);
        // The message ends with the vault's index, so the number in this text must follow
        // kVaultIndex.
        EXPECT_TRUE(e.text().endsWith(QStringLiteral(" 3")));
    }
    EXPECT_EQ(pro->countOf(QStringLiteral("authenticate")), 0u);
}

// ---- device-only session ----

class ProDeviceOnlyTest : public ProApiTest {
protected:
    void SetUp() override {
        ProApiTest::SetUp();
        // withDeviceOnlySession puts the session check in front of this handler: a body whose
        // session the server does not know is refused before the handler runs. That lets the tests
        // force a renewal by emptying the server's list.
        pro->handle(QStringLiteral("device-only-call"),
                    pro->withDeviceOnlySession([](const Json&, FakeProServerState&) {
                        return FakeReply::json(200, Json{{"done", true}});
                    }));
    }
    // The body holds no session; the client appends it. Authentication happens within the same
    // call when no session is held yet.
    TessarynApiResponse sendDeviceOnly() {
        return wait(api->_postWithDeviceOnlyAuth(QStringLiteral("device-only-call"), Json{{"userEmail", "a"}, {"k", 1}}));
    }
};

// Unlike a full-session call, which first sends null and waits for a 401, this one authenticates
// before its first request.
TEST_F(ProDeviceOnlyTest, getsASessionFirstAndSendsItLast) {
    EXPECT_EQ(sendDeviceOnly().statusCode, 200);
    EXPECT_EQ(pro->countOf(QStringLiteral("authenticate-device-only")), 1u);
    // Index 0 already has the session, so no request went out without one.
    EXPECT_EQ(pro->requestsTo(QStringLiteral("device-only-call"))[0].jsonKeys(),
              (QStringList{"userEmail", "k", "deviceOnlySession"}));
    EXPECT_EQ(pro->requestsTo(QStringLiteral("authenticate-device-only"))[0].jsonKeys(),
              (QStringList{"userEmail", "deviceId", "deviceChallengeResponse"}));
    // A session held is used as it is.
    EXPECT_EQ(sendDeviceOnly().statusCode, 200);
    // Still 1 after two calls: the second reused the session.
    EXPECT_EQ(pro->countOf(QStringLiteral("authenticate-device-only")), 1u);
}

TEST_F(ProDeviceOnlyTest, badDeviceSessionRenewsOnce) {
    EXPECT_EQ(sendDeviceOnly().statusCode, 200);
    // The client still holds its session and cannot know it is void until the server refuses it.
    pro->state().deviceOnlySessions.clear();  // the server forgot it
    EXPECT_EQ(sendDeviceOnly().statusCode, 200);
    EXPECT_EQ(pro->countOf(QStringLiteral("authenticate-device-only")), 2u);
    const std::vector<Json> bodies = pro->bodiesOf(QStringLiteral("device-only-call"));
    // One request for the first call and two for the second, the refused one and its retry, make
    // 3.
    ASSERT_EQ(bodies.size(), 3u);
    // The retry must carry the renewed session; sending the old one again would be refused again.
    EXPECT_NE(bodies[1]["deviceOnlySession"], bodies[2]["deviceOnlySession"]);
    EXPECT_EQ(bodies[2]["deviceOnlySession"], proText(*api->deviceOnlySession()));
}

TEST_F(ProDeviceOnlyTest, other401AnswersAreReturnedWithoutRetry) {
    struct Case {
        const char* name;
        std::vector<FakeReply> replies;
        int expectedStatus;
        std::size_t requests;
        std::size_t renewals;
    };
    // A renewal needs both status 401 and the error badDeviceSession. The same error with 403 is
    // returned as it is, and so is a 401 with another error, an error that is not a text or no
    // body. When the retry is refused too, its 401 is returned after 2 requests and 1 renewal.
    const std::vector<Case> cases = {
        {"other error", {FakeReply::jsonText(401, R"({"error":"other"})")}, 401, 1, 0},
        {"empty body", {FakeReply::status(401)}, 401, 1, 0},
        {"error not a text", {FakeReply::jsonText(401, R"({"error":7})")}, 401, 1, 0},
        {"second badDeviceSession",
         {FakeReply::jsonText(401, R"({"error":"badDeviceSession"})"),
          FakeReply::jsonText(401, R"({"error":"badDeviceSession"})")},
         401,
         2,
         1},
        {"403 returned", {FakeReply::jsonText(403, R"({"error":"badDeviceSession"})")}, 403, 1, 0},
    };
    // Otherwise the first case would have to fetch a session, and the last column would count that
    // as a renewal.
    EXPECT_EQ(sendDeviceOnly().statusCode, 200);  // a session is held
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Also removes the requests of the call above the loop, so each case counts its own.
        pro->http().clearRecordedRequests();
        pro->replySequence(QStringLiteral("device-only-call"), c.replies);
        EXPECT_EQ(sendDeviceOnly().statusCode, c.expectedStatus);
        EXPECT_EQ(pro->countOf(QStringLiteral("device-only-call")), c.requests);
        EXPECT_EQ(pro->countOf(QStringLiteral("authenticate-device-only")), c.renewals);
    }
}

TEST_F(ProDeviceOnlyTest, a401BodyThatIsNotJsonIsAnUnexpectedAnswer) {
    EXPECT_EQ(sendDeviceOnly().statusCode, 200);
    // A body that is present but not JSON raises, whereas an empty one is returned to the caller,
    // as the table before this shows.
    pro->reply(QStringLiteral("device-only-call"), FakeReply::jsonText(401, "session expired"));
    EXPECT_EQ(outcome([](TessarynProApi& a) {
                  return proapitest::droppingValue(
                      a._postWithDeviceOnlyAuth(QStringLiteral("device-only-call"), Json::object()));
              }),
              "UnexpectedApiResult");
}

TEST_F(ProDeviceOnlyTest, aDeviceOnlyReauthenticationDuringAFullOneTakesItsSession) {
    api->setMasterPassword(proapitest::kMasterPassword);
    // Started first and left running, so the device-only call finds a full authentication in
    // progress and waits for it instead of sending its own.
    auto full = api->fullReauth();
    auto deviceOnly = api->_deviceOnlyReauth();
    wait(std::move(full));
    wait(std::move(deviceOnly));
    EXPECT_EQ(pro->countOf(QStringLiteral("authenticate-device-only")), 0u);
    EXPECT_EQ(pro->countOf(QStringLiteral("get-authentication-challenges")), 1u);
    // Checked first because two empty optionals compare equal, which would let the next line pass
    // without a session.
    ASSERT_TRUE(api->deviceSession());
    EXPECT_EQ(api->deviceOnlySession(), api->deviceSession());
}

// ---- disconnect ----

TEST_F(ProSessionTest, disconnectDropsTheSessionAndPasswordButKeepsTheDeviceOnlySession) {
    unlock();
    // Run once the full authentication is over, so it fetches a session of its own rather than
    // taking over the full one.
    wait(api->_deviceOnlyReauth());
    // Copied before disconnect(), which empties the client's session.
    const QString session = *api->deviceSession();
    const QString deviceOnly = *api->deviceOnlySession();
    wait(api->disconnect());
    EXPECT_FALSE(api->deviceSession());
    EXPECT_FALSE(api->hasMasterPassword());
    EXPECT_FALSE(api->searchSession());
    // The device-only session does not depend on the master password, so locking the vault leaves
    // it usable.
    EXPECT_EQ(api->deviceOnlySession(), deviceOnly);
    // The session alone identifies the caller; neither the email nor the device id is sent.
    EXPECT_EQ(pro->requestsTo(QStringLiteral("disconnect"))[0].jsonKeys(), QStringList{"deviceSession"});
    EXPECT_EQ(pro->bodiesOf(QStringLiteral("disconnect"))[0]["deviceSession"], proText(session));
    // The server has dropped the session too, so it cannot be used again after the disconnect.
    EXPECT_FALSE(pro->state().deviceSessions.count(session));
}

TEST_F(ProSessionTest, disconnectWithoutNetworkClearsAndReports) {
    unlock();
    // The connection is cut without an answer, the case of a user who locks the vault while
    // offline.
    pro->reply(QStringLiteral("disconnect"), FakeReply::dropConnection());
    // Must return normally. Locking cannot depend on the network, so the error goes to the
    // reporter and the local state is cleared all the same.
    wait(api->disconnect());
    EXPECT_FALSE(api->deviceSession());
    EXPECT_FALSE(api->hasMasterPassword());
    ASSERT_EQ(m_reporter->reports.size(), 1u);
    EXPECT_EQ(m_reporter->reports[0].context, QStringLiteral("TessarProApiAuthentication.disconnect"));
}

// The request is sent even with no session held, and its key stays in the body with a null value.
TEST_F(ProSessionTest, disconnectWithoutASessionSendsNull) {
    wait(api->disconnect());
    EXPECT_TRUE(pro->bodiesOf(QStringLiteral("disconnect"))[0]["deviceSession"].is_null());
}

// ---- addresses ----

TEST_F(ProSessionTest, proServerAddressesMustBeHttpsOrLoopback) {
    EXPECT_THROW(api->setNewServerUrl(QStringLiteral("http://pro.company.invalid")), UnsafeAddressError);
    EXPECT_THROW(api->setNewServerUrl(QStringLiteral("ftp://pro.company.invalid")), UnsafeAddressError);
    // A refused address must leave the previous one in place.
    EXPECT_EQ(api->description().serverUrl(), pro->serverUrl());

    api->setNewServerUrl(QStringLiteral("https://pro.company.invalid/1"));
    EXPECT_EQ(api->description().serverUrl(), QStringLiteral("https://pro.company.invalid/1"));
    // The fake server's own address is accepted as a loopback one, and the added slash must not
    // break the paths built from it.
    api->setNewServerUrl(pro->serverUrl() + u'/');
    EXPECT_EQ(outcome([](TessarynProApi& a) { return proapitest::droppingValue(a.getBrowserSetupPreference()); }),
              "ok");
    // Shows that the request arrived at the right route despite the trailing slash.
    EXPECT_EQ(pro->countOf(QStringLiteral("get-browser-setup-preference")), 1u);

    // postRequest is static and gets its address as an argument, so it has to apply the rule
    // itself. The error comes out of the task, which is why outcomeOf reads it instead of
    // EXPECT_THROW.
    const auto refused = [](QString url) {
        return proapitest::outcomeOf(TessarynProApi::postRequest(std::move(url), QStringLiteral("bank-config"), Json::object()));
    };
    EXPECT_EQ(refused(QStringLiteral("http://pro.company.invalid")), "UnsafeAddressError");
    // An address without a scheme is refused, not completed to https.
    EXPECT_EQ(refused(QStringLiteral("pro.company.invalid")), "UnsafeAddressError");
    EXPECT_EQ(proapitest::outcomeOf(TessarynProApi::getProConfig(QStringLiteral("http://pro.company.invalid"))),
              "UnsafeAddressError");

    // Building a client with such an address does not throw; the refusal comes with the first
    // request. An address read from a stored description is thus held to the same rule as one set
    // through setNewServerUrl.
    api = std::make_shared<TessarynProApi>(descriptionAt(QStringLiteral("http://pro.company.invalid")));
    EXPECT_EQ(outcome([](TessarynProApi& a) { return proapitest::droppingValue(a.getBrowserSetupPreference()); }),
              "UnsafeAddressError");
}

}  // namespace
