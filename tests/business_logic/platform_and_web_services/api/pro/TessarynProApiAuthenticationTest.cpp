// How the authentication calls read the Pro server's answers, rule by rule.

#include "business_logic/business_state/exceptions/ApiExceptions.h"
#include "business_logic/business_state/exceptions/AuthenticationExceptions.h"
#include "business_logic/platform_and_web_services/api/pro/ProApiTestFixture.h"

#include <gtest/gtest.h>

using proapitest::ProApiTest;
using testsupport::FakeReply;

namespace {

// Feeds scripted answers to the client's authentication calls and checks which class of error, or
// "ok", each one ends with. The tables pin the order of the rules: many rows hold two conditions
// at once, and the expected class shows which of them is looked at first. A loop scripts the
// route, runs the call on the fixture's client and compares the outcome. That client is shared by
// all rows of a test, so a session accepted in one row is still there after the loop, where it is
// checked. Other tests read the returned values and the details of the errors.
struct AuthAnswerCase {
    const char* name;
    FakeReply reply;
    const char* expected;
};

class ProAuthenticationTest : public ProApiTest {};

TEST_F(ProAuthenticationTest, challengeAnswersInRuleOrder) {
    // An answer complete enough to succeed by itself. The variants below change one member each,
    // so a different outcome can only come from that member.
    const Json full = Json{{"deviceChallenge", "ZGV2aWNl"},
                           {"passwordChallenge", "cGFzc3dvcmQ="},
                           {"passwordDerivationSalt", "c2JsnDOngXMyZKg1d5YikY=="},
                           {"derivationAlgorithm", "argon2id13"},
                           {"cpuCost", 2},
                           {"memoryCost", 67108864},
                           {"hasPasswordBackup", true}};
    // Shows that the flag is checked for its type: the text "yes" is refused, not taken as true.
    Json backupNotBool = full;
    backupNotBool["hasPasswordBackup"] = "yes";
    // Holds an error and both challenges, so it tells whether the error is looked at before the
    // challenges.
    Json withError = full;
    withError["error"] = "revoked";
    Json withNewEmail = full;
    withNewEmail["newEmailAddress"] = "alice@new.example";
    // Status 400 and 404 decide before the body is read: 400 with "revoked" is still
    // UnexpectedApiResult. Then the error member decides, on 200 as on 401. "empty_data" is the
    // one error listed here that can succeed, and only with a deviceChallenge. A new e-mail
    // address comes before the challenges, and a device challenge alone, without "empty_data", is
    // not accepted.
    const std::vector<AuthAnswerCase> cases = {
        {"400 before the body", FakeReply::json(400, Json{{"error", "revoked"}}), "UnexpectedApiResult"},
        {"404", FakeReply::status(404), "ProServerNotFoundException"},
        {"revoked", FakeReply::json(200, withError), "ProDeviceRevokedException"},
        {"revoked on 401 too", FakeReply::json(401, Json{{"error", "revoked"}}), "ProDeviceRevokedException"},
        {"revoked_by_admin", FakeReply::json(200, Json{{"error", "revoked_by_admin"}}), "RevokedByAdminException"},
        {"other_authorization_status", FakeReply::json(200, Json{{"error", "other_authorization_status"}}),
         "PendingAuthorizationException"},
        {"pending_admin_authorization", FakeReply::json(200, Json{{"error", "pending_admin_authorization"}}),
         "PendingAdminAuthorizationException"},
        {"empty_data", FakeReply::json(200, Json{{"error", "empty_data"}, {"deviceChallenge", "ZGV2aWNl"}}), "ok"},
        {"empty_data without challenge", FakeReply::json(200, Json{{"error", "empty_data"}}), "JsonTypeError"},
        {"unknown error", FakeReply::json(200, Json{{"error", "maintenance"}}), "UnexpectedApiResult"},
        {"error not a text", FakeReply::json(200, Json{{"error", 3}}), "JsonTypeError"},
        {"new e-mail before the challenges", FakeReply::json(200, withNewEmail), "NewEmailAddressException"},
        {"both challenges", FakeReply::json(200, full), "ok"},
        {"hasPasswordBackup not a boolean", FakeReply::json(200, backupNotBool), "JsonTypeError"},
        {"device challenge alone", FakeReply::json(200, Json{{"deviceChallenge", "ZGV2aWNl"}}),
         "UnexpectedApiResult"},
        {"empty object", FakeReply::json(401, Json::object()), "UnexpectedApiResult"},
        {"not JSON", FakeReply::jsonText(200, "challenge"), "JsonTypeError"},
        {"a list", FakeReply::jsonText(200, "[]"), "JsonTypeError"},
        {"empty body", FakeReply::status(200), "JsonTypeError"},
    };
    for (const AuthAnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        pro->reply(QStringLiteral("get-authentication-challenges"), c.reply);
        // The value is dropped because a ProCall gives none; only the way the call ends matters
        // here.
        EXPECT_EQ(outcome([](TessarynProApi& a) { return proapitest::droppingValue(a.getAuthenticationChallenges()); }),
                  c.expected);
    }
}

TEST_F(ProAuthenticationTest, challengeResultsCarryTheServersValues) {
    // Set on the fake's account, so the flag seen below has travelled through the answer and is
    // not a default.
    pro->state().account.hasPasswordBackup = true;
    const AuthenticationChallenges both = wait(api->getAuthenticationChallenges());
    // Points into the variant "both", which must therefore outlive it.
    const auto* full = std::get_if<DeviceAndPasswordChallenge>(&both);
    ASSERT_NE(full, nullptr);
    EXPECT_TRUE(full->hasPasswordBackup);
    EXPECT_EQ(full->passwordChallenge.passwordDerivationSalt, pro->state().account.passwordDerivationSalt);
    EXPECT_EQ(full->passwordChallenge.dataFormat, PasswordEncryptedDataFormat::p003);
    // The challenge must be one the fake has on record as open, which shows that it reached the
    // caller unchanged.
    EXPECT_TRUE(pro->state().openDeviceChallenges.count(full->deviceChallenge));

    // Without vault data the fake gives only a device challenge, so the call returns the other
    // alternative of the variant.
    pro->state().hasVaultData = false;
    const AuthenticationChallenges alone = wait(api->getAuthenticationChallenges());
    ASSERT_TRUE(std::holds_alternative<DeviceChallenge>(alone));

    pro->reply(QStringLiteral("get-authentication-challenges"),
               FakeReply::json(200, Json{{"newEmailAddress", "alice@new.example"}}));
    try {
        wait(api->getAuthenticationChallenges());
        // Reached only if the call returns normally; without it, a missing exception would let the
        // test pass unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const NewEmailAddressException& e) {
        EXPECT_EQ(e.newEmailAddress(), QStringLiteral("alice@new.example"));
    }
}

TEST_F(ProAuthenticationTest, authenticateAnswersInRuleOrder) {
    // Unlike the challenges call, an empty body is UnexpectedApiResult here, not JsonTypeError.
    // Only 400 is refused by status: a session on 403 is accepted. "expired" wins over a session
    // in the same answer, while an unknown error such as "notice" does not stop the session from
    // being used. "blocked" needs a nextRetryDate that can be read: a missing one is a type error,
    // "soon" a format error.
    const std::vector<AuthAnswerCase> cases = {
        {"400", FakeReply::json(400, Json{{"deviceSession", "s"}}), "UnexpectedApiResult"},
        {"empty body", FakeReply::status(200), "UnexpectedApiResult"},
        {"blocked without a date", FakeReply::json(200, Json{{"error", "blocked"}}), "JsonTypeError"},
        {"blocked with a bad date", FakeReply::json(200, Json{{"error", "blocked"}, {"nextRetryDate", "soon"}}),
         "JsonFormatError"},
        {"expired even with a session", FakeReply::json(200, Json{{"error", "expired"}, {"deviceSession", "s"}}),
         "UnexpectedApiResult"},
        {"bad_password", FakeReply::json(200, Json{{"error", "bad_password"}}), "WrongMasterPasswordException"},
        {"bad_device_challenge_response", FakeReply::json(200, Json{{"error", "bad_device_challenge_response"}}),
         "BadDeviceChallengeResponse"},
        {"unknown error then a session", FakeReply::json(200, Json{{"error", "notice"}, {"deviceSession", "s1"}}), "ok"},
        {"session not a text", FakeReply::json(200, Json{{"deviceSession", 5}}), "JsonTypeError"},
        {"no session", FakeReply::json(200, Json{{"status", "fine"}}), "UnexpectedApiResult"},
        {"session on 403", FakeReply::json(403, Json{{"deviceSession", "s2"}}), "ok"},
    };
    for (const AuthAnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        pro->reply(QStringLiteral("authenticate"), c.reply);
        EXPECT_EQ(outcome([](TessarynProApi& a) {
                      return a.authenticate(QStringLiteral("signed"), QStringLiteral("response"));
                  }),
                  c.expected);
    }
    // From the last row, which replaced the "s1" accepted earlier. This depends on the order of
    // the rows: a new row that succeeds after it changes the expected session.
    EXPECT_EQ(api->deviceSession(), QStringLiteral("s2"));
    // The unknown error of the "s1" row is passed over but must leave a trace in the log.
    EXPECT_TRUE(m_reporter->logs.contains(QStringLiteral("authenticate error: notice")));
}

// The e-mail address and device in the message are those of the fixture's vault description, so a
// change there must be repeated here.
TEST_F(ProAuthenticationTest, anEmptyAuthenticateAnswerNamesTheUserAndDevice) {
    pro->reply(QStringLiteral("authenticate"), FakeReply::status(200));
    try {
        wait(api->authenticate(QStringLiteral("signed"), QStringLiteral("response")));
        ADD_FAILURE() << "no error";
    } catch (const UnexpectedApiResult& e) {
        EXPECT_EQ(e.context(), QStringLiteral("when trying to authenticate alice@company.example on device device-alice-1"));
        EXPECT_EQ(e.statusCode(), 200);
    }
}

TEST_F(ProAuthenticationTest, deviceOnlyAuthenticationNeeds200AndASession) {
    // Stricter than the full authentication: 201 is refused even with a usable session, and an
    // answer without a session fails whatever error it names.
    const std::vector<AuthAnswerCase> cases = {
        {"200 with a session", FakeReply::json(200, Json{{"deviceOnlySession", "d1"}}), "ok"},
        {"201 with a session", FakeReply::json(201, Json{{"deviceOnlySession", "d2"}}), "UnexpectedApiResult"},
        {"200 without one", FakeReply::json(200, Json{{"error", "bad_device_challenge_response"}}),
         "UnexpectedApiResult"},
        {"session not a text", FakeReply::json(200, Json{{"deviceOnlySession", true}}), "JsonTypeError"},
    };
    for (const AuthAnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        pro->reply(QStringLiteral("authenticate-device-only"), c.reply);
        EXPECT_EQ(outcome([](TessarynProApi& a) { return a.authenticateDeviceOnly(QStringLiteral("signed")); }),
                  c.expected);
    }
    // Only the first row may set the session. "d2" came with the refused 201, and the failing rows
    // after it must not clear or replace "d1".
    EXPECT_EQ(api->deviceOnlySession(), QStringLiteral("d1"));
}

}  // namespace
