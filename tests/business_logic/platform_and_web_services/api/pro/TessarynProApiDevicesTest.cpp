// The calls about devices: authorised devices and metadata, enrolment,
// confirmation and revocation.

#include "business_logic/business_state/exceptions/ApiExceptions.h"
#include "business_logic/business_state/exceptions/AuthenticationExceptions.h"
#include "business_logic/platform_and_web_services/api/pro/ProApiTestFixture.h"

#include <gtest/gtest.h>

using proapitest::droppingValue;
using proapitest::ProApiTest;
using proapitest::proText;
using testsupport::FakeReply;

namespace {

// A challenge the client can sign (base64).
const char* const kDevicesChallenge = "Y2hhbGxlbmdlLW9mLXRoZS1zZXJ2ZXI=";

// Tests the client's device calls against a fake Pro server, reached through `pro`. The table
// tests script the replies of one route and compare the name of the outcome, "ok" or an exception
// class. The others let the fake server's own handlers answer, then read its state and the
// requests it recorded. Listing, renaming and revoking another device send a device session, so
// those tests call unlock() first. Metadata, the code check and self-revocation prove the device
// by signing a challenge from a first answer, which makes two requests out of one call.
class ProDevicesTest : public ProApiTest {
protected:
    // droppingValue turns a task with a result into a plain Task<>, so that it fits the same table
    // column as calls that return nothing. The list is still parsed, which is what the
    // JsonTypeError rows depend on.
    static QCoro::Task<> listDevices(TessarynProApi& a) { return droppingValue(a.getAuthorizedDevices()); }
    static QCoro::Task<> rename(TessarynProApi& a) {
        return a.renameDevice(QStringLiteral("device-bob"), QStringLiteral("Bob's phone"));
    }
    // Goes to the same route as selfRevoke, but the request carries a device session where the
    // other carries a signature. Their rules for a 401 or 403 therefore differ, and a row must
    // name the right helper.
    static QCoro::Task<> revokeAny(TessarynProApi& a) {
        return a.revokeAnyDeviceWhithFullAuthentication(QStringLiteral("device-bob"));
    }
    static QCoro::Task<> selfRevoke(TessarynProApi& a) {
        return a.selfRevokeDeviceWhithoutFullAuthentication(QStringLiteral("device-alice-1"));
    }
    // The nullopt is the OpenID session, which leaves that key out of the body. The answer's value
    // is dropped here; the loop in deviceAccessRequestAnswers checks how it is mapped.
    static QCoro::Task<> requestAccess(TessarynProApi& a) {
        return droppingValue(a.requestDeviceAccess(QStringLiteral("Alice's laptop"), QStringLiteral("pk"), std::nullopt,
                                                   QStringLiteral("Debian 12")));
    }
    // The fake server accepts this same code in checkDeviceAgainstTheServersCode. In the scripted
    // table the replies decide the outcome, whatever the code is.
    static QCoro::Task<> check(TessarynProApi& a) { return a.checkDevice(QStringLiteral("472913")); }

    // What leads the client to sign is the deviceChallenge key in the body of a refused request; a
    // 403 without it ends the exchange.
    static FakeReply challenge(int status = 403) {
        return FakeReply::json(status, Json{{"deviceChallenge", kDevicesChallenge}});
    }
    // A full entry of the server's list. An entry that has only a deviceName makes the list call
    // fail with JsonTypeError, so the id has to stay.
    static Json device(const char* id) {
        return Json{{"deviceName", "Laptop"}, {"deviceId", id},           {"createdAt", "2024-02-03T10:00:00.000Z"},
                    {"osFamily", "linux"},    {"osNameAndVersion", "Debian 12"}, {"installType", "store"},
                    {"appVersion", "1.0.0"}};
    }
};

// Two different limits are fixed here. The list is read even from a 400, while renaming and
// revoking fail from 400 on: a rename answered 399 passes and one answered 400 does not.
TEST_F(ProDevicesTest, authorisedDevicesAndRenamingStatusRules) {
    // The replies below are scripted, but the 401 row makes the client authenticate for real, and
    // that needs the master password set here.
    unlock();
    // Each row gives a label, the route, the replies in the order they are served, the call and
    // the expected outcome. In the 401 row the first reply sets off a new authentication and the
    // second answers the retry. That second 401 becomes an error although its body holds a valid,
    // empty list.
    expectOutcomes({
        {"list: 200", "get-authorized-devices", {FakeReply::json(200, Json{{"devices", Json::array({device("d1")})}})},
         listDevices, "ok"},
        {"list: 400 still read", "get-authorized-devices", {FakeReply::json(400, Json{{"devices", Json::array()}})},
         listDevices, "ok"},
        {"list: 401 after the retry",
         "get-authorized-devices",
         {FakeReply::json(401, Json::object()), FakeReply::json(401, Json{{"devices", Json::array()}})},
         listDevices,
         "UnexpectedApiResult"},
        {"list: 403", "get-authorized-devices", {FakeReply::json(403, Json{{"devices", Json::array()}})}, listDevices,
         "UnexpectedApiResult"},
        {"list: no devices key", "get-authorized-devices", {FakeReply::json(200, Json::object())}, listDevices,
         "JsonTypeError"},
        {"list: a device without id", "get-authorized-devices",
         {FakeReply::json(200, Json{{"devices", Json::array({Json{{"deviceName", "x"}}})}})}, listDevices,
         "JsonTypeError"},
        {"rename: 204", "rename-device", {FakeReply::status(204)}, rename, "ok"},
        {"rename: 399", "rename-device", {FakeReply::status(399)}, rename, "ok"},
        {"rename: 400", "rename-device", {FakeReply::status(400)}, rename, "UnexpectedApiResult"},
        {"revoke any: 200", "revoke-device", {FakeReply::status(200)}, revokeAny, "ok"},
        {"revoke any: 400", "revoke-device", {FakeReply::status(400)}, revokeAny, "UnexpectedApiResult"},
        {"revoke any: 404", "revoke-device", {FakeReply::status(404)}, revokeAny, "ProServerNotFoundException"},
    });
    // The total also shows that the 400, 403 and 404 rows do not authenticate again, and that the
    // second 401 of a row does not start another round.
    EXPECT_EQ(pro->countOf(QStringLiteral("authenticate")), 2u);  // the unlock and the 401
}

TEST_F(ProDevicesTest, devicesAgainstTheServersList) {
    // Two entries let the rename and the revocation aim at the second, so a handler or client that
    // just took the first would be caught.
    pro->state().devices = Json::array({device("device-alice-1"), device("device-bob")});
    unlock();
    const std::vector<ProAuthorizedDevice> devices = wait(api->getAuthorizedDevices());
    // An ASSERT, since reading devices[1] from a shorter list would be undefined behaviour.
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[1].deviceId, QStringLiteral("device-bob"));

    wait(api->renameDevice(QStringLiteral("device-bob"), QStringLiteral("Bob's phone")));
    EXPECT_EQ(pro->state().devices[1]["deviceName"], "Bob's phone");
    // The comparison covers the order of the keys as well as their names. deviceId is the device
    // that sends the request and deviceToRename the one acted on, so the two must not be merged.
    EXPECT_EQ(pro->requestsTo(QStringLiteral("rename-device"))[0].jsonKeys(),
              (QStringList{"userEmail", "deviceId", "deviceSession", "appVersion", "deviceToRename", "newName"}));

    wait(api->revokeAnyDeviceWhithFullAuthentication(QStringLiteral("device-bob")));
    // Comparing the whole vector shows that one device was revoked and no other with it.
    EXPECT_EQ(pro->state().revokedDevices, std::vector<QString>{QStringLiteral("device-bob")});
    EXPECT_EQ(pro->requestsTo(QStringLiteral("revoke-device"))[0].jsonKeys(),
              (QStringList{"userEmail", "deviceId", "deviceSession", "appVersion", "deviceToDelete"}));
}

// No unlock() here: the exchange is carried by the device's signature and needs no master
// password.
TEST_F(ProDevicesTest, deviceMetadataIsSentWithASignedChallenge) {
    EXPECT_TRUE(wait(api->updateDeviceMetadata(QStringLiteral("Alice's laptop"), QStringLiteral("Debian 12"))));
    const std::vector<Json> bodies = pro->bodiesOf(QStringLiteral("update-device-metadata"));
    // The first request is answered with a challenge, and the second repeats the metadata with the
    // signature.
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_TRUE(bodies[0]["deviceChallengeResponse"].is_null());
    EXPECT_TRUE(bodies[1]["deviceChallengeResponse"].is_string());
    // One accepted signature for two requests: the first carried none.
    EXPECT_EQ(pro->state().acceptedDeviceSignatures, 1);
    // The signed body has neither a deviceSession nor a session slot, and the signature comes
    // last.
    EXPECT_EQ(pro->requestsTo(QStringLiteral("update-device-metadata"))[1].jsonKeys(),
              (QStringList{"userEmail", "deviceId", "deviceName", "deviceType", "osFamily", "osNameAndVersion",
                           "installType", "appVersion", "deviceChallengeResponse"}));
    // The caller passes just the device name and the OS version; the client adds the type, family
    // and install type itself. deviceType and osFamily differ in their capital letter, and both
    // spellings are part of the request format.
    EXPECT_EQ(pro->state().lastDeviceMetadata["deviceType"], "Linux");
    EXPECT_EQ(pro->state().lastDeviceMetadata["osFamily"], "linux");
    EXPECT_EQ(pro->state().lastDeviceMetadata["installType"], "store");
    // Being asked for a signature is a normal step of the exchange, so it must not reach the error
    // reporter.
    EXPECT_TRUE(m_reporter->reports.empty());
}

// Failures come back as false, and most go to the reporter instead of the caller. An exception
// from the call would fail the test, since nothing here catches one.
TEST_F(ProDevicesTest, deviceMetadataNeverRaisesAndSaysWhetherItWasAccepted) {
    struct MetadataCase {
        const char* name;
        std::vector<FakeReply> replies;
        bool accepted;
        // Counts the unsigned request and, where a challenge came, the signed one.
        std::size_t requests;
        const char* reported;  // the class reported, or nullptr
    };
    // A second challenge ends the exchange after two requests, with false and no report. That is
    // stricter than the calls bounded by kMaxChallengeRepeats, which sign several times. An error
    // after the challenge is judged as it would be on the first answer: device_deleted gives the
    // same exception in both places, after one request or two.
    const std::vector<MetadataCase> cases = {
        {"200 at once", {FakeReply::status(200)}, true, 1, nullptr},
        {"challenge then 200", {challenge(), FakeReply::status(200)}, true, 2, nullptr},
        {"challenge twice", {challenge(), challenge()}, false, 2, nullptr},
        {"device_deleted", {FakeReply::json(403, Json{{"error", "device_deleted"}})}, false, 1, "ProDeviceRevokedException"},
        {"404", {FakeReply::status(404)}, false, 1, "ProServerNotFoundException"},
        {"other error", {FakeReply::json(403, Json{{"error", "nope"}})}, false, 1, "UnexpectedApiResult"},
        {"challenge then device_deleted", {challenge(), FakeReply::json(403, Json{{"error", "device_deleted"}})}, false, 2,
         "ProDeviceRevokedException"},
        {"not JSON", {FakeReply::jsonText(403, "denied")}, false, 1, "JsonTypeError"},
    };
    for (const MetadataCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Requests and reports pile up across the cases. Without clearing, the second case would
        // count 1 + 2 = 3 requests where it expects 2.
        pro->http().clearRecordedRequests();
        m_reporter->reports.clear();
        pro->replySequence(QStringLiteral("update-device-metadata"), c.replies);
        EXPECT_EQ(wait(api->updateDeviceMetadata(QStringLiteral("Laptop"), QStringLiteral("Debian 12"))), c.accepted);
        EXPECT_EQ(pro->countOf(QStringLiteral("update-device-metadata")), c.requests);
        // The report cannot be derived from `accepted`: the repeated challenge is refused without
        // one.
        if (c.reported) {
            // An ASSERT, because the next lines read reports[0]. When it fails it leaves the whole
            // test, so the remaining cases do not run.
            ASSERT_EQ(m_reporter->reports.size(), 1u);
            // The context is compared letter by letter, so the text here and the one the client
            // reports must change together.
            EXPECT_EQ(m_reporter->reports[0].context, QStringLiteral("TessarProApiAuthentication.updateDeviceMetadata"));
            EXPECT_EQ(proapitest::errorClassName(m_reporter->reports[0].error), c.reported);
        } else {
            EXPECT_TRUE(m_reporter->reports.empty());
        }
    }
}

// Shows which part of an answer wins. A 400 fails even with AUTHORIZED in its body, and an error
// key fails even with status 200 and AUTHORIZED beside it.
TEST_F(ProDevicesTest, deviceAccessRequestAnswers) {
    // An unknown status text gives UnexpectedApiResult, while a number in its place gives
    // JsonTypeError. An empty 200 is a failure too, since the caller needs a status to act on.
    expectOutcomes({
        {"400", "request-device-access", {FakeReply::json(400, Json{{"authorizationStatus", "AUTHORIZED"}})},
         requestAccess, "UnexpectedApiResult"},
        {"404", "request-device-access", {FakeReply::status(404)}, requestAccess, "ProServerNotFoundException"},
        {"empty body", "request-device-access", {FakeReply::status(200)}, requestAccess, "UnexpectedApiResult"},
        {"email_address_not_allowed", "request-device-access",
         {FakeReply::json(403, Json{{"error", "email_address_not_allowed"}})}, requestAccess,
         "UnauthorizedEmailAddressException"},
        {"user_deactivated", "request-device-access", {FakeReply::json(403, Json{{"error", "user_deactivated"}})},
         requestAccess, "UserDeactivatedException"},
        {"os_not_allowed", "request-device-access", {FakeReply::json(403, Json{{"error", "os_not_allowed"}})},
         requestAccess, "UnauthorizedOSException"},
        {"other error", "request-device-access",
         {FakeReply::json(200, Json{{"error", "x"}, {"authorizationStatus", "AUTHORIZED"}})}, requestAccess,
         "UnexpectedApiResult"},
        {"unknown status", "request-device-access", {FakeReply::json(200, Json{{"authorizationStatus", "LATER"}})},
         requestAccess, "UnexpectedApiResult"},
        {"status not a text", "request-device-access", {FakeReply::json(200, Json{{"authorizationStatus", 1}})},
         requestAccess, "JsonTypeError"},
    });
    for (const auto& [text, value] : std::vector<std::pair<const char*, DeviceAccessRequestResult>>{
             {"AUTHORIZED", DeviceAccessRequestResult::authorized},
             {"PENDING", DeviceAccessRequestResult::pending},
             {"MAIL_SENT", DeviceAccessRequestResult::mailSent}}) {
        // Replaces the scripted answer of the previous turn, so each status text is checked
        // against its own reply.
        pro->reply(QStringLiteral("request-device-access"), FakeReply::json(200, Json{{"authorizationStatus", text}}));
        EXPECT_EQ(wait(api->requestDeviceAccess(QStringLiteral("n"), QStringLiteral("pk"), std::nullopt,
                                                QStringLiteral("os"))),
                  value)
            << text;
    }
}

// An absent OpenID session means an absent key, not a null one, unlike the deviceSession slot of
// session calls.
TEST_F(ProDevicesTest, deviceAccessRequestSendsTheOpenidSessionOnlyWhenGiven) {
    wait(api->requestDeviceAccess(QStringLiteral("Alice's laptop"), QStringLiteral("pk"), std::nullopt,
                                  QStringLiteral("Debian 12")));
    wait(api->requestDeviceAccess(QStringLiteral("Alice's laptop"), QStringLiteral("pk"), QStringLiteral("oidc"),
                                  QStringLiteral("Debian 12")));
    const std::vector<testsupport::RecordedRequest> requests = pro->requestsTo(QStringLiteral("request-device-access"));
    ASSERT_EQ(requests.size(), 2u);
    const QStringList keys = {"userEmail",        "deviceId",    "deviceName", "deviceType",     "osFamily",
                              "osNameAndVersion", "installType", "appVersion", "devicePublicKey"};
    EXPECT_EQ(requests[0].jsonKeys(), keys);
    // The optional key is appended after the fixed ones, so the first nine keep their positions in
    // both requests.
    EXPECT_EQ(requests[1].jsonKeys(), keys + QStringList{"openidSession"});
    EXPECT_EQ(requests[1].json()["openidSession"], "oidc");
}

// The same error means different things at the two stages. bad_code as the first answer is
// unexpected, since no challenge was given; after the signed request it means a wrong validation
// code.
TEST_F(ProDevicesTest, checkDeviceExchanges) {
    // After the challenge, a 202 with an empty object counts as success, as does a 200 without a
    // body. A 400 fails without an error key, and a 404 is reported as a missing server at this
    // stage too.
    expectOutcomes({
        {"200 at once", "check-device", {FakeReply::status(200)}, check, "ok"},
        {"first answer without challenge", "check-device", {FakeReply::json(403, Json{{"error", "bad_code"}})}, check,
         "UnexpectedApiResult"},
        {"first answer empty", "check-device", {FakeReply::status(403)}, check, "UnexpectedApiResult"},
        {"then 200", "check-device", {challenge(), FakeReply::status(200)}, check, "ok"},
        {"then no error", "check-device", {challenge(), FakeReply::json(202, Json::object())}, check, "ok"},
        {"then 400", "check-device", {challenge(), FakeReply::status(400)}, check, "UnexpectedApiResult"},
        {"then 404", "check-device", {challenge(), FakeReply::status(404)}, check, "ProServerNotFoundException"},
        {"then revoked", "check-device", {challenge(), FakeReply::json(403, Json{{"error", "revoked"}})}, check,
         "ProDeviceRevokedException"},
        {"then bad_code", "check-device", {challenge(), FakeReply::json(403, Json{{"error", "bad_code"}})}, check,
         "WrongValidationCodeException"},
        {"then expired_code", "check-device", {challenge(), FakeReply::json(403, Json{{"error", "expired_code"}})},
         check, "ExpiredCodeException"},
        {"then other error", "check-device", {challenge(), FakeReply::json(403, Json{{"error", "x"}})}, check,
         "UnexpectedApiResult"},
    });
}

TEST_F(ProDevicesTest, checkDeviceAgainstTheServersCode) {
    // The unsigned request already carries the code, and the signed one repeats it with the
    // signature.
    wait(api->checkDevice(QStringLiteral("472913")));
    EXPECT_TRUE(pro->state().deviceValidated);
    const std::vector<testsupport::RecordedRequest> requests = pro->requestsTo(QStringLiteral("check-device"));
    ASSERT_EQ(requests.size(), 2u);
    // The first body leaves the signature key out altogether.
    EXPECT_EQ(requests[0].jsonKeys(), (QStringList{"userEmail", "deviceId", "deviceValidationCode"}));
    EXPECT_EQ(requests[1].jsonKeys(),
              (QStringList{"userEmail", "deviceId", "deviceValidationCode", "deviceChallengeResponse"}));
    // A confirmed device: a single request.
    wait(api->checkDevice(QStringLiteral("472913")));
    // The two requests of the first check plus one for the second make 3.
    EXPECT_EQ(pro->countOf(QStringLiteral("check-device")), 3u);

    // The server answers a validated device at once, so the flag must be cleared before a wrong
    // code can be refused.
    pro->state().deviceValidated = false;
    EXPECT_EQ(outcome([](TessarynProApi& a) { return a.checkDevice(QStringLiteral("000000")); }),
              "WrongValidationCodeException");
}

// Success is narrower than for a rename: 299 passes and 300 fails, where a rename still passes at
// 399.
TEST_F(ProDevicesTest, selfRevocationAnswers) {
    // A 401 is taken as success, with the server saying the device is revoked, which is the state
    // the call wants to reach. A 403 goes on just when it brings a challenge.
    expectOutcomes({
        {"200", "revoke-device", {FakeReply::status(200)}, selfRevoke, "ok"},
        {"299", "revoke-device", {FakeReply::status(299)}, selfRevoke, "ok"},
        {"401 counts as done", "revoke-device", {FakeReply::json(401, Json{{"error", "revoked"}})}, selfRevoke, "ok"},
        {"404", "revoke-device", {FakeReply::status(404)}, selfRevoke, "ProServerNotFoundException"},
        {"challenge then 200", "revoke-device", {challenge(), FakeReply::status(200)}, selfRevoke, "ok"},
        {"403 without challenge", "revoke-device", {FakeReply::json(403, Json{{"error", "x"}})}, selfRevoke,
         "UnexpectedApiResult"},
        {"300", "revoke-device", {FakeReply::status(300)}, selfRevoke, "UnexpectedApiResult"},
    });
}

// Works without unlock(), so a device can be removed while no master password is known.
TEST_F(ProDevicesTest, selfRevocationAgainstTheServer) {
    wait(api->selfRevokeDeviceWhithoutFullAuthentication(QStringLiteral("device-alice-1")));
    EXPECT_EQ(pro->state().revokedDevices, std::vector<QString>{QStringLiteral("device-alice-1")});
    EXPECT_EQ(pro->state().acceptedDeviceSignatures, 1);
    const std::vector<testsupport::RecordedRequest> requests = pro->requestsTo(QStringLiteral("revoke-device"));
    ASSERT_EQ(requests.size(), 2u);
    // deviceId names the sender and deviceToDelete the target. There is no deviceSession or
    // appVersion key, which sets this request apart from the one that revokes another device.
    EXPECT_EQ(requests[0].jsonKeys(), (QStringList{"userEmail", "deviceId", "deviceToDelete"}));
    EXPECT_EQ(requests[1].jsonKeys(), (QStringList{"userEmail", "deviceId", "deviceToDelete", "deviceChallengeResponse"}));
}

}  // namespace
