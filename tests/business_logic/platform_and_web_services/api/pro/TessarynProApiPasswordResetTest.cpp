// The master password backup and reset calls, and the bound on every
// challenge exchange.

#include "business_logic/business_state/exceptions/ApiExceptions.h"
#include "business_logic/business_state/exceptions/BackupExceptions.h"
#include "business_logic/platform_and_web_services/api/pro/ProApiTestFixture.h"

#include <gtest/gtest.h>

using proapitest::droppingValue;
using proapitest::ProApiTest;
using testsupport::FakeReply;

namespace {

// Tests how the client stores master password backups, fetches one back and asks for a reset.
// Storing backups goes through a device session, while fetching and asking for a reset prove the
// device with a signed challenge. One table fixes how answers become outcomes, two tests run
// against the fake server's own state, and the last checks that a server which keeps asking for
// signatures cannot hold a call forever.
const char* const kResetChallenge = "cmVzZXQtY2hhbGxlbmdl";

class ProPasswordResetTest : public ProApiTest {
protected:
    // A list of one entry is enough for the status rules; backupPasswordSendsEveryDevicesBackup
    // checks the contents with two.
    static QCoro::Task<> backup(TessarynProApi& a) {
        return a.backupPassword({ProPasswordBackup{QStringLiteral("sealed-1"), QStringLiteral("device-bob")}});
    }
    // The second nullopt is the OpenID session. The token is arbitrary, because the table scripts
    // the server's answers.
    static QCoro::Task<> getBackup(TessarynProApi& a) {
        return droppingValue(a.getPasswordBackup(std::nullopt, std::nullopt, QStringLiteral("token")));
    }
    static QCoro::Task<> requestReset(TessarynProApi& a) { return droppingValue(a.requestPasswordReset()); }
    // Sent with status 200, while the bound test sends its challenge with 403. The client goes on
    // to sign in both cases, so it is the key in the body that counts.
    static FakeReply challenge() { return FakeReply::json(200, Json{{"deviceChallenge", kResetChallenge}}); }
};

// Each refusal of a reset has its own exception, which lets a caller tell a request still waiting
// for an admin from one that is missing, expired or has a bad token.
TEST_F(ProPasswordResetTest, answerRules) {
    // Needed for the backup-password rows, whose request carries a device session. The other two
    // calls also work without it, as resetAgainstTheServer shows.
    unlock();
    // An unknown error fails the call even when a backup stands beside it, so a backup from a
    // refused answer is not handed out. A 200 with neither an error, a challenge nor a backup
    // fails as well, and so does a reset status the client does not know.
    expectOutcomes({
        {"backup: 201", "backup-password", {FakeReply::status(201)}, backup, "ok"},
        {"backup: 400", "backup-password", {FakeReply::status(400)}, backup, "UnexpectedApiResult"},
        {"get: 404", "get-password-backup", {FakeReply::status(404)}, getBackup, "ProServerNotFoundException"},
        {"get: challenge then backup", "get-password-backup",
         {challenge(), FakeReply::json(200, Json{{"encryptedPasswordBackup", "sealed"}})}, getBackup, "ok"},
        {"get: not_admin_authorized", "get-password-backup",
         {FakeReply::json(403, Json{{"error", "not_admin_authorized"}})}, getBackup,
         "PasswordResetRequestNotYetAuthorizedException"},
        {"get: no_request", "get-password-backup", {FakeReply::json(403, Json{{"error", "no_request"}})}, getBackup,
         "PasswordResetRequestNotFoundException"},
        {"get: bad_token", "get-password-backup", {FakeReply::json(403, Json{{"error", "bad_token"}})}, getBackup,
         "PasswordResetRequestBadTokenException"},
        {"get: expired", "get-password-backup", {FakeReply::json(403, Json{{"error", "expired"}})}, getBackup,
         "PasswordResetRequestExpiredTokenException"},
        {"get: other error", "get-password-backup",
         {FakeReply::json(403, Json{{"error", "x"}, {"encryptedPasswordBackup", "sealed"}})}, getBackup,
         "UnexpectedApiResult"},
        {"get: nothing", "get-password-backup", {FakeReply::json(200, Json::object())}, getBackup,
         "UnexpectedApiResult"},
        {"reset: 404", "request-password-reset", {FakeReply::status(404)}, requestReset, "ProServerNotFoundException"},
        {"reset: challenge then mail_sent", "request-password-reset",
         {challenge(), FakeReply::json(200, Json{{"resetStatus", "mail_sent"}})}, requestReset, "ok"},
        {"reset: unknown status", "request-password-reset", {FakeReply::json(200, Json{{"resetStatus", "done"}})},
         requestReset, "UnexpectedApiResult"},
    });
}

TEST_F(ProPasswordResetTest, resetAgainstTheServer) {
    // The server's text is mapped to an enum value; a text outside the known ones raises, as the
    // "done" row of the table shows.
    pro->state().resetStatus = QStringLiteral("pending_admin_check");
    EXPECT_EQ(wait(api->requestPasswordReset()), PasswordResetRequestStatus::pendingAdminCheck);
    const std::vector<testsupport::RecordedRequest> resets = pro->requestsTo(QStringLiteral("request-password-reset"));
    // One unsigned request that brings the challenge, then the same one signed.
    ASSERT_EQ(resets.size(), 2u);
    EXPECT_EQ(resets[0].jsonKeys(), (QStringList{"userEmail", "deviceId"}));
    EXPECT_EQ(resets[1].jsonKeys(), (QStringList{"userEmail", "deviceId", "deviceChallengeResponse"}));

    // The fake server compares the token it is sent with this one, so it must be set before the
    // backup is fetched.
    pro->state().resetToken = QStringLiteral("token-1");
    // The result is the server's stored text as it stands: the call hands back the encrypted
    // backup and leaves decryption to its caller.
    EXPECT_EQ(wait(api->getPasswordBackup(std::nullopt, QStringLiteral("oidc"), QStringLiteral("token-1"))),
              pro->state().encryptedPasswordBackup);
    const std::vector<testsupport::RecordedRequest> gets = pro->requestsTo(QStringLiteral("get-password-backup"));
    ASSERT_EQ(gets.size(), 2u);
    // In the body the token comes before the session, the reverse of the argument order. The first
    // argument, passed as nullopt, leaves no key.
    EXPECT_EQ(gets[0].jsonKeys(), (QStringList{"userEmail", "deviceId", "resetToken", "openidSession"}));
    // The same token and session with the signature.
    EXPECT_EQ(gets[1].jsonKeys(),
              (QStringList{"userEmail", "deviceId", "resetToken", "openidSession", "deviceChallengeResponse"}));
    EXPECT_EQ(gets[1].json()["resetToken"], "token-1");
    // One signature for the reset request and one for the fetch make 2.
    EXPECT_EQ(pro->state().acceptedDeviceSignatures, 2);

    // A token other than the server's is refused with an exception of its own. This comes last
    // because it adds more requests to the same route.
    EXPECT_EQ(outcome([](TessarynProApi& a) {
                  return droppingValue(a.getPasswordBackup(std::nullopt, std::nullopt, QStringLiteral("token-2")));
              }),
              "PasswordResetRequestBadTokenException");
}

// The whole list travels in one request, so the devices' backups are replaced together.
TEST_F(ProPasswordResetTest, backupPasswordSendsEveryDevicesBackup) {
    unlock();
    wait(api->backupPassword({ProPasswordBackup{QStringLiteral("sealed-1"), QStringLiteral("device-alice-1")},
                              ProPasswordBackup{QStringLiteral("sealed-2"), QStringLiteral("device-bob")}}));
    // Each entry must stay paired with its device: a backup stored under another device's id would
    // be of no use to either.
    EXPECT_EQ(pro->state().passwordBackups,
              Json::parse(R"([{"encryptedPassword":"sealed-1","deviceId":"device-alice-1"},)"
                          R"({"encryptedPassword":"sealed-2","deviceId":"device-bob"}])"));
    EXPECT_EQ(pro->requestsTo(QStringLiteral("backup-password"))[0].jsonKeys(),
              (QStringList{"userEmail", "deviceId", "deviceSession", "appVersion", "backups"}));
}

// A server that answers every signed request with a new challenge (or
// "expired") gets the first request and three signed ones, then the call fails.
TEST_F(ProPasswordResetTest, everyChallengeExchangeIsBounded) {
    // A single reply is scripted for each row, and it has to answer the repeated requests too.
    const FakeReply endless = FakeReply::json(403, Json{{"deviceChallenge", kResetChallenge}});
    // The rows cover both ways a server can ask again: the "expired" error for add-new-data and a
    // fresh challenge for the other three.
    const std::vector<proapitest::ProCallRow> rows = {
        {"add-new-data", "add-new-data", {FakeReply::json(200, Json{{"error", "expired"}})},
         [](TessarynProApi& a) {
             return droppingValue(a.addProVaultData(QStringLiteral("c2ln"), QStringLiteral("d"), QStringLiteral("s"),
                                                    QStringLiteral("k")));
         },
         "UnexpectedApiResult"},
        {"revoke-device", "revoke-device", {endless},
         [](TessarynProApi& a) { return a.selfRevokeDeviceWhithoutFullAuthentication(QStringLiteral("device-alice-1")); },
         "UnexpectedApiResult"},
        {"get-password-backup", "get-password-backup", {endless}, getBackup, "UnexpectedApiResult"},
        {"request-password-reset", "request-password-reset", {endless}, requestReset, "UnexpectedApiResult"},
    };
    // Has to be set before the loop, since the first row already depends on it.
    pro->state().hasVaultData = false;  // "expired" is followed by a device challenge alone
    for (const proapitest::ProCallRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row uses a route of its own, so the counts below start at zero without clearing the
        // recorded requests.
        pro->replySequence(QString::fromUtf8(row.route), row.replies);
        EXPECT_EQ(outcome(row.call), row.expected);
        // With three repeats this is 1 + 3 = 4 requests. Using the constant keeps the test right
        // if the bound is changed.
        EXPECT_EQ(pro->countOf(QString::fromUtf8(row.route)),
                  static_cast<std::size_t>(1 + TessarynProApi::kMaxChallengeRepeats));
    }
}

}  // namespace
