// The Shamir calls: bodies of both ways of sending, answer rules, the
// configurations' reading, and a recovery against the fake Pro server's
// checks (device-only session, password challenge).

#include "business_logic/business_state/exceptions/ApiExceptions.h"
#include "business_logic/business_state/exceptions/AuthenticationExceptions.h"
#include "business_logic/business_state/exceptions/ShamirExceptions.h"
#include "business_logic/external_models/shamir/ShamirFixtures.h"
#include "business_logic/platform_and_web_services/api/pro/ProApiTestFixture.h"
#include "business_logic/services/foundation/JsonRead.h"
#include "support/FakeProShamir.h"

#include <gtest/gtest.h>

using proapitest::droppingValue;
using proapitest::ProApiTest;
using proapitest::proText;
using testsupport::FakeReply;

namespace {

// A configuration as the server lists it (id and name given).
Json shamirTestConfig(int64_t id, const char* name) {
    // Both fixtures are built from the numbers 1 and 2, so two configurations made here differ
    // only in the id and name set below. Tests that need a broken configuration spoil one field of
    // this result and leave the rest readable.
    Json config = shamirfixtures::configForEndUser(
        shamirfixtures::footprint(Json::array({shamirfixtures::shareholder(1), shamirfixtures::shareholder(2)})),
        Json::array({shamirfixtures::holder(1), shamirfixtures::holder(2)}));
    config["id"] = id;
    config["name"] = name;
    return config;
}

// A pending request as the server lists it. Vault 44 and configuration 7 are the numbers that the
// deny and openShares helpers send too, and theShareholdersCallsAgainstTheServer looks for 44
// after reading it back.
Json shamirTestRecoveryRequest() {
    return Json{{"userVaultId", 44},           {"email", "user@company.example"},
                {"deviceName", "Laptop"},       {"osFamily", "linux"},
                {"deviceType", "desktop"},      {"recoveryPublicKey", "cHVi"},
                {"bankName", "Company"},        {"shamirConfigId", 7},
                {"closedShares", Json::array({"c2gx"})},
                {"requestedAt", "2024-03-05T10:00:00Z"}, {"expiryDate", "2024-03-12T10:00:00Z"}};
}

// Puts the fake server's Shamir state on top of the common Pro API fixture. A test either scripts
// one exact answer with pro->reply, or sets fields of server() and lets the fake decide from its
// own state.
class ProShamirTest : public ProApiTest {
protected:
    // The base must run first: the Shamir fake is built on the *pro that it dereferences here.
    void SetUp() override {
        ProApiTest::SetUp();
        shamir = std::make_unique<testsupport::FakeProShamir>(*pro);
    }
    void TearDown() override {
        // Released before the base tears down, because the fake was built on *pro and must not
        // outlive it.
        shamir.reset();
        ProApiTest::TearDown();
    }

    // Gives a reference into the fake, so the same object both prepares answers and shows what the
    // calls stored. It may only be used between SetUp and TearDown, while shamir is set.
    testsupport::FakeProShamirState& server() { return shamir->state(); }

    // A password challenge of the account, as the server would send it.
    Json passwordChallenge(int64_t cpuCost = 2, int64_t memoryCost = 64 * 1024 * 1024) const {
        // The default costs are accepted: 2 passes and 64 * 1024 * 1024 = 67108864 bytes.
        // answerRules passes a CPU cost of 1, or a memory cost of 2147483648 (2 GiB, above the
        // limit of 1 GiB), and expects JsonFormatError for each.
        return Json{{"passwordChallenge", "Y2hhbGxlbmdl"},
                    {"passwordDerivationSalt", proText(pro->state().account.passwordDerivationSalt)},
                    {"dataFormat", "formatP003"},
                    {"derivationAlgorithm", "argon2id13"},
                    {"cpuCost", cpuCost},
                    {"memoryCost", memoryCost}};
    }

    // The response the user who recovers computes with the password given.
    QString responseTo(const PasswordChallenge& c, const QString& password) {
        // The parameters come from the challenge received and only the password from the test, so
        // a response made with another password is well formed and fails for the password alone.
        return wait(TessarynCryptographyV2::computePasswordChallengeResponse(
            c.cpuCost, c.dataFormat, c.derivationAlgorithm, c.memoryCost, c.passwordChallenge, c.passwordDerivationSalt,
            password));
    }

    // These helpers give the calls one common signature, so that tables can hold them as ProCall.
    // Where a call returns a value it is dropped: the tables look at the outcome, which is "ok" or
    // the name of the exception.
    static QCoro::Task<> configs(TessarynProApi& a) { return droppingValue(a.getShamirConfigs()); }
    static QCoro::Task<> changes(TessarynProApi& a) { return droppingValue(a.retrieveShamirConfigChangesToApprove()); }
    static QCoro::Task<> recoveries(TessarynProApi& a) { return droppingValue(a.retrieveShamirRecoveriesToApprove()); }
    static QCoro::Task<> alert(TessarynProApi& a) {
        return a.sendSecurityAlertForBrokenChainIntegrity(QStringLiteral("[broken chain]"));
    }
    static QCoro::Task<> backup(TessarynProApi& a) {
        // One holder, 4, with a single closed share, for configuration 7.
        // bodiesOfBothWaysOfSending compares the JSON sent with exactly these values.
        return a.updateShamirBackup({ShamirHolderShare{4, {QStringLiteral("YQ==")}}}, 7);
    }
    static QCoro::Task<> sign(TessarynProApi& a) {
        return a.signShamirConfigChange(true, 7, QStringLiteral("c2lnbmF0dXJl"), QStringLiteral("2024-03-05T10:00:00.000Z"));
    }
    // The configuration id comes first and the vault id second. Both are plain integers, so the
    // compiler would not notice a swap; the body test does, as it expects targetVaultId to be 44.
    static QCoro::Task<> deny(TessarynProApi& a) { return a.denyShamirRequestApproval(7, 44); }
    static QCoro::Task<> openShares(TessarynProApi& a) { return a.openShamirShares({QStringLiteral("b3Blbg==")}, 7, 44); }
    static QCoro::Task<> finish(TessarynProApi& a) { return a.finishShamirRecovery(); }
    static QCoro::Task<> devices(TessarynProApi& a) { return droppingValue(a.getDevicesWithStandardBackup()); }
    static QCoro::Task<> request(TessarynProApi& a) {
        // The protected pair comes before the public key. Both are texts, so a swap would compile;
        // aRecoveryFromRequestToKeyPair checks where each one ends up, using the same order.
        return a.requestShamirRecovery(QStringLiteral("protected-pair"), QStringLiteral("recovery-public-key"));
    }
    static QCoro::Task<> status(TessarynProApi& a) { return droppingValue(a.getShamirRecoveryStatus()); }
    static QCoro::Task<> challenge(TessarynProApi& a) { return droppingValue(a.getRecoveryPasswordChallenge()); }
    static QCoro::Task<> keyPair(TessarynProApi& a) {
        // A fixed response, not computed from any challenge. It serves scripted answers, and the
        // last test relies on the fake refusing it.
        return droppingValue(a.getRecoveryKeyPair(QStringLiteral("cmVzcG9uc2U=")));
    }
    static QCoro::Task<> abortRecovery(TessarynProApi& a) { return a.abortShamirRecovery(); }

    // A pointer rather than a plain member, because it has to be created after the base SetUp and
    // destroyed before the base TearDown.
    std::unique_ptr<testsupport::FakeProShamir> shamir;
};

// One call with an answer it accepts, the kind of session it must send and the keys its body must
// hold.
struct ShamirBodyRow {
    const char* route;
    Json answer;
    proapitest::ProCall call;
    bool deviceOnly;
    // The order counts, since the lists are compared as they stand. The common keys and the
    // session key are not given here; the test adds them.
    QStringList keys;  // the call's own keys
};

TEST_F(ProShamirTest, bodiesOfBothWaysOfSending) {
    // Opens the full session that the rows with deviceOnly set to false send. The device-only
    // session is opened later, by the first call that needs one.
    unlock();
    // Nine calls use the full session and the last six the device-only one. Each answer is one
    // that its call accepts, so that the outcome is "ok" and the check falls on the body sent.
    const std::vector<ShamirBodyRow> rows = {
        {"get-shamir-configs", Json::array(), configs, false, {}},
        {"retrieve-shamir-config-changes-to-approve",
         Json{{"allBanksMap", Json::object()}, {"changesToBeSigned", Json::array()}}, changes, false, {}},
        {"retrieve-shamir-recoveries-to-approve",
         Json{{"isShamirTrustedPerson", true}, {"pendingRecoveryRequests", Json::array()}}, recoveries, false, {}},
        {"shamir-security-alert", Json::object(), alert, false, {"brokenShamirChain", "bankName", "bankUrl"}},
        {"update-shamir-backup", Json::object(), backup, false, {"shamirConfigId", "holderShares"}},
        {"sign-shamir-config-change", Json::object(), sign, false, {"shamirConfigId", "signedAt", "approved", "signature"}},
        {"deny-shamir-request-approval", Json::object(), deny, false, {"targetVaultId", "shamirConfigId"}},
        {"open-shamir-shares", Json::object(), openShares, false, {"targetVaultId", "shamirConfigId", "openShares"}},
        {"finish-shamir-recovery", Json::object(), finish, false, {}},
        {"get-devices-with-backup", Json{{"devices", Json::array()}}, devices, true, {}},
        {"request-shamir-recovery", Json::object(), request, true, {"publicKey", "protectedKeyPair"}},
        {"get-shamir-recovery-status", Json{{"status", "not_setup"}}, status, true, {}},
        {"get-shamir-recovery-challenge", passwordChallenge(), challenge, true, {}},
        {"get-recovery-key-pair", Json{{"protectedRecoveryKey", "k"}}, keyPair, true, {"passwordChallengeResponse"}},
        {"abort-shamir-recovery", Json::object(), abortRecovery, true, {}},
    };
    for (const ShamirBodyRow& row : rows) {
        SCOPED_TRACE(row.route);
        const QString route = QString::fromUtf8(row.route);
        pro->reply(route, FakeReply::json(200, row.answer));
        EXPECT_EQ(outcome(row.call), "ok");
        const std::vector<testsupport::RecordedRequest> sent = pro->requestsTo(route);
        // Exactly one request also shows that nothing was sent again after a renewed session. It
        // is an assertion because sent[0] is read next.
        ASSERT_EQ(sent.size(), 1u);
        const Json body = sent[0].json();
        EXPECT_EQ(body.at("userEmail"), "alice@company.example");
        EXPECT_EQ(body.at("deviceId"), "device-alice-1");
        EXPECT_FALSE(body.contains("appVersion"));
        if (row.deviceOnly) {
            // The device-only session goes last, after the call's own keys. For
            // request-shamir-recovery the list is userEmail, deviceId, publicKey,
            // protectedKeyPair, deviceOnlySession.
            EXPECT_EQ(sent[0].jsonKeys(), QStringList({"userEmail", "deviceId"}) + row.keys + QStringList{"deviceOnlySession"});
            EXPECT_EQ(body.at("deviceOnlySession"), proText(*api->deviceOnlySession()));
        } else {
            // The full session goes before the call's own keys. For update-shamir-backup the list
            // is userEmail, deviceId, deviceSession, shamirConfigId, holderShares.
            EXPECT_EQ(sent[0].jsonKeys(), QStringList({"userEmail", "deviceId", "deviceSession"}) + row.keys);
            EXPECT_EQ(body.at("deviceSession"), proText(*api->deviceSession()));
        }
    }
    // One device-only session served every device-only call.
    EXPECT_EQ(pro->countOf(QStringLiteral("authenticate-device-only")), 1u);

    // The table above checks the names of the keys; from here on values are checked. The alert
    // helper passes only the chain text, so bankName and bankUrl have to be filled in by the API
    // object itself.
    const Json alerted = pro->bodiesOf(QStringLiteral("shamir-security-alert")).at(0);
    EXPECT_EQ(alerted.at("brokenShamirChain"), "[broken chain]");
    EXPECT_EQ(alerted.at("bankName"), "Company");
    EXPECT_EQ(alerted.at("bankUrl"), proText(pro->serverUrl()));
    EXPECT_EQ(pro->bodiesOf(QStringLiteral("update-shamir-backup")).at(0).at("holderShares"),
              parseJson(R"([{"holderId":4,"closedShares":["YQ=="]}])"));
    // The helper passes the approval as a boolean and the id as a number, and both must reach the
    // body with those types, not as texts.
    const Json signedChange = pro->bodiesOf(QStringLiteral("sign-shamir-config-change")).at(0);
    EXPECT_EQ(signedChange.at("approved"), true);
    EXPECT_EQ(signedChange.at("shamirConfigId"), 7);
    EXPECT_EQ(pro->bodiesOf(QStringLiteral("open-shamir-shares")).at(0).at("openShares"), Json::array({"b3Blbg=="}));
    EXPECT_EQ(pro->bodiesOf(QStringLiteral("deny-shamir-request-approval")).at(0).at("targetVaultId"), 44);
}

// Covers 404 as well as 301: both codes must give the same exception on each of the fifteen
// routes, which makes thirty cases.
TEST_F(ProShamirTest, a301IsAMissingServerOnEveryCall) {
    unlock();
    const std::vector<std::pair<const char*, proapitest::ProCall>> calls = {
        {"get-shamir-configs", configs},
        {"retrieve-shamir-config-changes-to-approve", changes},
        {"retrieve-shamir-recoveries-to-approve", recoveries},
        {"shamir-security-alert", alert},
        {"update-shamir-backup", backup},
        {"sign-shamir-config-change", sign},
        {"deny-shamir-request-approval", deny},
        {"open-shamir-shares", openShares},
        {"finish-shamir-recovery", finish},
        {"get-devices-with-backup", devices},
        {"request-shamir-recovery", request},
        {"get-shamir-recovery-status", status},
        {"get-shamir-recovery-challenge", challenge},
        {"get-recovery-key-pair", keyPair},
        {"abort-shamir-recovery", abortRecovery},
    };
    for (const auto& [route, call] : calls) {
        for (const int code : {301, 404}) {
            SCOPED_TRACE(std::string(route) + " " + std::to_string(code));
            // The body is a readable JSON object with an error text, and the status still decides.
            // Calls that look into the error of a 403 must not treat these two codes that way.
            pro->reply(QString::fromUtf8(route), FakeReply::json(code, Json{{"error", "moved"}}));
            EXPECT_EQ(outcome(call), "ProServerNotFoundException");
        }
    }
}

// Each row gives a label, the route, the scripted answers, the call and the expected outcome.
// UnexpectedApiResult stands for a status or content the call does not accept, JsonTypeError
// mostly for a value of the wrong type. A missing key is not treated alike everywhere: recoveries
// without the requests give the former, changes without the bank map the latter.
TEST_F(ProShamirTest, answerRules) {
    unlock();
    // A row takes a list of answers, so both helpers wrap a single one. This one sends a JSON
    // body, while empty sends the status with no body at all, which several calls must tell apart
    // from a JSON object.
    const auto json = [](int code, const Json& body) { return std::vector<FakeReply>{FakeReply::json(code, body)}; };
    const auto empty = [](int code) { return std::vector<FakeReply>{FakeReply::status(code)}; };
    const Json noChanges = Json{{"allBanksMap", Json{{"bankA", "Company"}}}, {"changesToBeSigned", Json::array()}};
    const Json pending = Json{{"isShamirTrustedPerson", true},
                              {"pendingRecoveryRequests", Json::array({shamirTestRecoveryRequest()})}};
    // The meaning of a 403 depends on the call. Configurations and devices are read from its body
    // as from a 200, while recoveries and the key pair are refused even with a usable body.
    // Signing and requesting look at the error text, but under 403 only: "already_signed" with a
    // 400 is an UnexpectedApiResult. For the key pair a 401 means a wrong password, whereas for
    // finish a 401 that remains after the re-authentication is just unexpected.
    expectOutcomes({
        {"configs: 400", "get-shamir-configs", json(400, Json::array()), configs, "UnexpectedApiResult"},
        {"configs: 403 with a list", "get-shamir-configs", json(403, Json::array()), configs, "ok"},
        {"configs: an object", "get-shamir-configs", json(200, Json{{"configs", Json::array()}}), configs,
         "JsonTypeError"},
        {"configs: not JSON", "get-shamir-configs", {FakeReply::jsonText(200, "configs")}, configs, "JsonTypeError"},
        {"changes: 200", "retrieve-shamir-config-changes-to-approve", json(200, noChanges), changes, "ok"},
        {"changes: 201", "retrieve-shamir-config-changes-to-approve", json(201, noChanges), changes,
         "UnexpectedApiResult"},
        {"changes: a bank name that is not a text", "retrieve-shamir-config-changes-to-approve",
         json(200, Json{{"allBanksMap", Json{{"bankA", 1}}}, {"changesToBeSigned", Json::array()}}), changes,
         "JsonTypeError"},
        {"changes: no bank map", "retrieve-shamir-config-changes-to-approve",
         json(200, Json{{"changesToBeSigned", Json::array()}}), changes, "JsonTypeError"},
        {"recoveries: 200", "retrieve-shamir-recoveries-to-approve", json(200, pending), recoveries, "ok"},
        {"recoveries: 200 without the requests", "retrieve-shamir-recoveries-to-approve",
         json(200, Json{{"isShamirTrustedPerson", true}}), recoveries, "UnexpectedApiResult"},
        {"recoveries: empty body", "retrieve-shamir-recoveries-to-approve", empty(200), recoveries,
         "UnexpectedApiResult"},
        {"recoveries: 403", "retrieve-shamir-recoveries-to-approve", json(403, pending), recoveries,
         "UnexpectedApiResult"},
        {"alert: 204", "shamir-security-alert", empty(204), alert, "UnexpectedApiResult"},
        {"backup: 400", "update-shamir-backup", json(400, Json{{"error", "x"}}), backup, "UnexpectedApiResult"},
        {"deny: 302", "deny-shamir-request-approval", empty(302), deny, "UnexpectedApiResult"},
        {"open: 403", "open-shamir-shares", json(403, Json{{"error", "x"}}), openShares, "UnexpectedApiResult"},
        {"finish: 401 after the re-authentication", "finish-shamir-recovery", empty(401), finish,
         "UnexpectedApiResult"},
        {"sign: 403 already signed", "sign-shamir-config-change", json(403, Json{{"error", "already_signed"}}), sign,
         "AlreadySignedException"},
        {"sign: 403 without a body", "sign-shamir-config-change", empty(403), sign, "UnexpectedApiResult"},
        {"sign: 403 other error", "sign-shamir-config-change", json(403, Json{{"error", "expired"}}), sign,
         "UnexpectedApiResult"},
        {"sign: 400 already signed", "sign-shamir-config-change", json(400, Json{{"error", "already_signed"}}), sign,
         "UnexpectedApiResult"},
        {"devices: 403 with devices", "get-devices-with-backup",
         json(403, Json{{"devices", Json::array({Json{{"name", "Laptop"}, {"id", nullptr}}})}}), devices, "ok"},
        {"devices: 200 without devices", "get-devices-with-backup", json(200, Json::object()), devices,
         "UnexpectedApiResult"},
        {"devices: empty body", "get-devices-with-backup", empty(200), devices, "UnexpectedApiResult"},
        {"devices: not a list", "get-devices-with-backup", json(200, Json{{"devices", "Laptop"}}), devices,
         "JsonTypeError"},
        {"request: already pending", "request-shamir-recovery",
         json(403, Json{{"error", "shamir_recovery_already_pending"}}), request, "ShamirRecoveryAlreadyPendingException"},
        {"request: no configuration", "request-shamir-recovery", json(403, Json{{"error", "shamir_config_not_found"}}),
         request, "ShamirConfigNotFoundException"},
        {"request: 403 other error", "request-shamir-recovery", json(403, Json{{"error", "x"}}), request,
         "UnexpectedApiResult"},
        {"request: 403 without a body", "request-shamir-recovery", empty(403), request, "UnexpectedApiResult"},
        {"request: 400 already pending", "request-shamir-recovery",
         json(400, Json{{"error", "shamir_recovery_already_pending"}}), request, "UnexpectedApiResult"},
        {"challenge: costs below the floor", "get-shamir-recovery-challenge", json(200, passwordChallenge(1)),
         challenge, "JsonFormatError"},
        {"challenge: memory above 1 GiB", "get-shamir-recovery-challenge",
         json(200, passwordChallenge(2, int64_t(2) * 1024 * 1024 * 1024)), challenge, "JsonFormatError"},
        {"challenge: empty body", "get-shamir-recovery-challenge", empty(200), challenge, "UnexpectedApiResult"},
        {"challenge: 201", "get-shamir-recovery-challenge", json(201, passwordChallenge()), challenge,
         "UnexpectedApiResult"},
        {"key pair: refused response", "get-recovery-key-pair", json(401, Json{{"error", "bad_password"}}), keyPair,
         "WrongMasterPasswordException"},
        {"key pair: empty body", "get-recovery-key-pair", empty(200), keyPair, "UnexpectedApiResult"},
        {"key pair: 403", "get-recovery-key-pair", json(403, Json{{"protectedRecoveryKey", "k"}}), keyPair,
         "UnexpectedApiResult"},
        {"key pair: key not a text", "get-recovery-key-pair", json(200, Json{{"protectedRecoveryKey", 1}}), keyPair,
         "JsonTypeError"},
        {"abort: 201", "abort-shamir-recovery", empty(201), abortRecovery, "UnexpectedApiResult"},
    });
}

// Maps each status text to the alternative it must become. There is no unlock here, because the
// status call works with a device-only session.
TEST_F(ProShamirTest, recoveryStatusTable) {
    // Holds no status on purpose: withStatus adds one to a copy, and the bare object serves
    // further down as the answer that lacks it.
    const Json common = Json{{"supportEmail", "support@company.example"},
                             {"createdAt", "2024-03-01T10:00:00.000Z"},
                             {"expiryDate", "2024-03-08T10:00:00.000Z"}};
    const auto withStatus = [&common](const char* status) {
        Json answer = common;
        answer["status"] = status;
        return answer;
    };
    // For answers that can be read: it returns the parsed status itself. Answers that must fail go
    // through outcomeFor below, which returns the name of the exception instead.
    const auto statusFrom = [this](int code, const Json& answer) {
        pro->reply(QStringLiteral("get-shamir-recovery-status"), FakeReply::json(code, answer));
        return wait(api->getShamirRecoveryStatus());
    };

    // These two states need nothing but the status text; the e-mail address and the dates are
    // absent from both answers.
    EXPECT_TRUE(std::holds_alternative<RecoveryNotAvailable>(statusFrom(200, Json{{"status", "not_setup"}})));
    EXPECT_TRUE(std::holds_alternative<RecoveryNotStarted>(
        statusFrom(200, Json{{"status", "no_pending_recovery_request"}})));

    // Both texts lead to the same alternative with the same e-mail address and dates. Only the
    // isRefused flag tells them apart.
    const ShamirRecoveryStatus pending = statusFrom(200, withStatus("pending"));
    const ShamirRecoveryStatus refused = statusFrom(200, withStatus("refused"));
    // Asserted first, because std::get throws when the variant holds another alternative.
    ASSERT_TRUE(std::holds_alternative<MissingShares>(pending));
    ASSERT_TRUE(std::holds_alternative<MissingShares>(refused));
    MissingShares expected;
    expected.supportEmail = QStringLiteral("support@company.example");
    expected.createdAt = DateTimeValue::fromIso8601(QStringLiteral("2024-03-01T10:00:00.000Z"));
    expected.expiryDate = DateTimeValue::fromIso8601(QStringLiteral("2024-03-08T10:00:00.000Z"));
    // Compared while isRefused still has its default. The flag is then set on the same expected
    // value for the refused answer, so no other field may differ between the two.
    EXPECT_EQ(std::get<MissingShares>(pending), expected);
    expected.isRefused = true;
    EXPECT_EQ(std::get<MissingShares>(refused), expected);

    Json ready = withStatus("ready");
    // "ready" is the one status here that needs a further field. The shares must come back
    // complete and in the order sent.
    ready["openShares"] = Json::array({"share-secret-1", "share-secret-2"});
    const ShamirRecoveryStatus readyStatus = statusFrom(200, ready);
    ASSERT_TRUE(std::holds_alternative<RecoveryReady>(readyStatus));
    EXPECT_EQ(std::get<RecoveryReady>(readyStatus).openShares,
              (std::vector<QString>{QStringLiteral("share-secret-1"), QStringLiteral("share-secret-2")}));

    const auto outcomeFor = [this](int code, const Json& answer) {
        pro->reply(QStringLiteral("get-shamir-recovery-status"), FakeReply::json(code, answer));
        return proapitest::outcomeOf(api->getShamirRecoveryStatus());
    };
    // An unknown, missing or null status is an unexpected answer, and so is a good body under 201.
    // A status of another type, such as 3, is a JsonTypeError.
    EXPECT_EQ(outcomeFor(200, withStatus("expired")), "UnexpectedApiResult");
    EXPECT_EQ(outcomeFor(200, common), "UnexpectedApiResult");
    EXPECT_EQ(outcomeFor(200, Json{{"status", nullptr}}), "UnexpectedApiResult");
    EXPECT_EQ(outcomeFor(201, Json{{"status", "not_setup"}}), "UnexpectedApiResult");
    EXPECT_EQ(outcomeFor(200, Json{{"status", 3}}), "JsonTypeError");
    // The status is valid but openShares is missing, so the failure comes from reading the shares
    // and has the other name.
    EXPECT_EQ(outcomeFor(200, withStatus("ready")), "JsonTypeError");

    // An unusable "ready" answer does not show the opened shares.
    ready["status"] = "Ready";
    // The comparison is case-sensitive: "Ready" is an unknown status, although the body still
    // carries both share texts. That makes it a failure whose message could leak them.
    pro->reply(QStringLiteral("get-shamir-recovery-status"), FakeReply::json(200, ready));
    const std::exception_ptr failure = failureOf(api->getShamirRecoveryStatus());
    const QString text = httplayertest::textOfFailure<UnexpectedApiResult>(failure);
    // An empty text would pass the next check without proving anything, so some message has to be
    // there first.
    EXPECT_FALSE(text.isEmpty());
    EXPECT_FALSE(text.contains(QStringLiteral("share-secret"))) << text.toStdString();
}

TEST_F(ProShamirTest, anUnreadableConfigurationIsReportedByPositionAndLeftOut) {
    // The name serves as a marker: it can be read without trouble, yet must not turn up in the
    // report about the configuration around it.
    Json badDate = shamirTestConfig(8, "Confidential board");
    badDate["createdAt"] = "the day before yesterday";
    Json badChange = shamirTestConfig(9, "Confidential board");
    // "change" is a text that holds JSON of its own. This value has the right type and fails only
    // when its content is parsed, which is why it is reported and skipped instead of failing the
    // call.
    badChange["change"] = "{not json";
    // The positions count from 0: 7 is at 0, the bad date at 1, the bad change at 2 and 10 at 3.
    // Having a good one after the bad ones shows that reading goes on past them.
    server().configs = Json::array({shamirTestConfig(7, "Main"), badDate, badChange, shamirTestConfig(10, "Second")});
    unlock();

    const std::vector<ShamirConfigForEndUser> read = wait(api->getShamirConfigs());
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].id, 7);
    EXPECT_EQ(read[1].id, 10);
    // The text of the change is kept exactly as the server sent it, not written again from the
    // parsed form.
    EXPECT_EQ(read[0].rawChange, QString::fromStdString(server().configs[0].at("change").get<std::string>()));

    ASSERT_EQ(m_reporter->reports.size(), 2u);
    // Positions in the server's list, not ids: the configurations left out have the ids 8 and 9.
    const std::vector<qulonglong> positions = {1, 2};
    for (std::size_t i = 0; i < 2; ++i) {
        const RecordingErrorReporter::Report& report = m_reporter->reports[i];
        EXPECT_EQ(report.context, QStringLiteral("TessarynProApiShamir.getShamirConfigs"));
        EXPECT_EQ(report.hints.value(QStringLiteral("position")).toULongLong(), positions[i]);
        // The message may hold neither the name nor the two values that could not be read. The
        // position hint is what leads back to the entry.
        EXPECT_FALSE(report.message.contains(QStringLiteral("Confidential"))) << report.message.toStdString();
        EXPECT_FALSE(report.message.contains(QStringLiteral("the day before"))) << report.message.toStdString();
        EXPECT_FALSE(report.message.contains(QStringLiteral("not json"))) << report.message.toStdString();
    }
}

// The counterpart of the test above: a wrong JSON type fails the whole call, even when another
// element of the list is fine, while a text of the right type with unusable content costs only its
// own entry.
TEST_F(ProShamirTest, aConfigurationOfTheWrongShapeFailsTheCall) {
    unlock();
    // The number is given as a text. It must not be converted, even though "2" would make a valid
    // number.
    Json wrongType = shamirTestConfig(8, "B");
    wrongType["minShares"] = "2";
    Json decimalId = shamirTestConfig(8, "B");
    // Equal to 8 in value, but stored as a floating-point number, and the reader asks for the
    // integer type.
    decimalId["id"] = 8.0;
    const std::vector<std::pair<const char*, Json>> cases = {
        {"an element that is not an object", Json::array({shamirTestConfig(7, "A"), "config"})},
        {"a field of the wrong type", Json::array({shamirTestConfig(7, "A"), wrongType})},
        {"an id that is not an integer", Json::array({decimalId})},
    };
    for (const auto& [name, list] : cases) {
        SCOPED_TRACE(name);
        server().configs = list;
        EXPECT_EQ(outcome(configs), "JsonTypeError");
    }
    // Checked after the three cases: a failure that reaches the caller as an exception is not sent
    // to the reporter as well.
    EXPECT_TRUE(m_reporter->reports.empty());
}

// Runs the calls of a shareholder against the fake's own state instead of scripted answers, so
// that what one call stores can be seen in the next answer or in server().
TEST_F(ProShamirTest, theShareholdersCallsAgainstTheServer) {
    // Two banks, though only bankA has a change to sign. The whole map must come with that change,
    // including the bank it does not concern.
    server().allBanksMap = Json{{"bankA", "Company"}, {"bankB", "Partner"}};
    server().changesToBeSigned = Json::array(
        {Json{{"bankPublicId", "bankA"}, {"bankName", "Company"}, {"shamirConfigHistory", Json::array()}}});
    server().isShamirTrustedPerson = true;
    server().pendingRecoveryRequests = Json::array({shamirTestRecoveryRequest()});
    unlock();
    // Only the server forgets the session; the API object still holds the old one and finds out
    // when its next call is refused.
    pro->state().deviceSessions.clear();  // the session expired: the first call re-authenticates

    const std::vector<ShamirConfigChangeToApprove> toApprove = wait(api->retrieveShamirConfigChangesToApprove());
    ASSERT_EQ(toApprove.size(), 1u);
    EXPECT_EQ(toApprove[0].allBanksMap,
              (std::map<QString, QString>{{QStringLiteral("bankA"), QStringLiteral("Company")},
                                          {QStringLiteral("bankB"), QStringLiteral("Partner")}}));
    // One authentication from unlock and one from the renewal. The caller saw neither the refusal
    // nor the second sending.
    EXPECT_EQ(pro->countOf(QStringLiteral("authenticate")), 2u);

    wait(api->signShamirConfigChange(true, 7, QStringLiteral("c2ln"), QStringLiteral("2024-03-05T10:00:00.000Z")));
    // The same configuration signed again, one second later. The new time does not make it a new
    // signature, and the check below shows that only the first was stored.
    EXPECT_EQ(proapitest::outcomeOf(api->signShamirConfigChange(true, 7, QStringLiteral("c2ln"),
                                                                QStringLiteral("2024-03-05T10:00:01.000Z"))),
              "AlreadySignedException");
    ASSERT_EQ(server().signatures.size(), 1u);

    const ShamirRecoveryToApproveResponse recoveries = wait(api->retrieveShamirRecoveriesToApprove());
    EXPECT_TRUE(recoveries.isShamirTrustedPerson);
    ASSERT_EQ(recoveries.pendingRecoveryRequests.size(), 1u);
    EXPECT_EQ(recoveries.pendingRecoveryRequests[0].userVaultId, 44);

    wait(api->openShamirShares({QStringLiteral("b3Blbg==")}, 7, 44));
    // The call takes configuration 7 before vault 44, and the fake files the shares under the
    // vault.
    EXPECT_EQ(server().openSharesOfVault.at(44), Json::array({"b3Blbg=="}));
    // Vault 45 and not 44, whose shares were just opened. The fake notes the pair as configuration
    // first, then vault, without looking for a pending request of that vault.
    wait(api->denyShamirRequestApproval(7, 45));
    EXPECT_EQ(server().deniedRequests, (std::vector<std::pair<int64_t, int64_t>>{{7, 45}}));
    // Holder 2 has no shares and must still be sent, with an empty list, rather than be left out.
    wait(api->updateShamirBackup({ShamirHolderShare{1, {QStringLiteral("YQ==")}}, ShamirHolderShare{2, {}}}, 7));
    EXPECT_EQ(server().holderSharesOfConfig.at(7),
              parseJson(R"([{"holderId":1,"closedShares":["YQ=="]},{"holderId":2,"closedShares":[]}])"));
    wait(api->sendSecurityAlertForBrokenChainIntegrity(QStringLiteral("chain")));
    ASSERT_EQ(server().securityAlerts.size(), 1u);
    // Still two: the calls after the first one went on with the renewed session.
    EXPECT_EQ(pro->countOf(QStringLiteral("authenticate")), 2u);
}

// Walks through a recovery in the order the server demands: request, shares opened, challenge,
// response, key pair. Each step builds on what the fake stored in the one before.
TEST_F(ProShamirTest, aRecoveryFromRequestToKeyPair) {
    testsupport::FakeProShamirState& s = server();
    // The fake lists an id as well, but the result carries only name, type and system, in that
    // order.
    s.devicesWithBackup = Json::array({Json{{"id", "d2"}, {"name", "Office PC"}, {"type", "desktop"}, {"osFamily", "linux"}}});
    // The user who recovers does not know the master password: no full session.
    EXPECT_EQ(wait(api->getDevicesWithStandardBackup()),
              (std::vector<DeviceWithBackup>{{QStringLiteral("Office PC"), QStringLiteral("desktop"), QStringLiteral("linux")}}));
    EXPECT_EQ(pro->countOf(QStringLiteral("authenticate-device-only")), 1u);
    EXPECT_EQ(pro->countOf(QStringLiteral("authenticate")), 0u);

    // The account has a configuration but no request yet. With hasShamirConfig set to false, near
    // the end of the test, the same call gives RecoveryNotAvailable.
    EXPECT_TRUE(std::holds_alternative<RecoveryNotStarted>(wait(api->getShamirRecoveryStatus())));
    // The key pair protected by a password, with the challenge the server will ask.
    const QString protectedPair = wait(TessarynCryptographyV2::encryptWithPassword(
        QStringLiteral("{\"public\":\"p\",\"private\":\"q\"}"), proapitest::kMasterPassword, true));
    wait(api->requestShamirRecovery(protectedPair, QStringLiteral("recovery-public-key")));
    EXPECT_EQ(s.recoveryPublicKey, QStringLiteral("recovery-public-key"));
    EXPECT_EQ(s.protectedKeyPair, protectedPair);
    // Refused because the first request is still open. Its other values must not replace the
    // stored ones: the key pair fetched further down is still the first.
    EXPECT_EQ(proapitest::outcomeOf(api->requestShamirRecovery(QStringLiteral("p"), QStringLiteral("k"))),
              "ShamirRecoveryAlreadyPendingException");
    EXPECT_TRUE(std::holds_alternative<MissingShares>(wait(api->getShamirRecoveryStatus())));

    // No shareholder acts in this test, so the approval is put straight into the fake's state.
    s.recoveryStatus = QStringLiteral("ready");
    s.openSharesForMe = Json::array({"share-1", "share-2"});
    const ShamirRecoveryStatus ready = wait(api->getShamirRecoveryStatus());
    ASSERT_TRUE(std::holds_alternative<RecoveryReady>(ready));
    EXPECT_EQ(std::get<RecoveryReady>(ready).openShares.size(), 2u);

    // The challenge is the protected text's own: a wrong response is refused,
    // the right one (to the same challenge) gets the protected key pair.
    const PasswordChallenge first = wait(api->getRecoveryPasswordChallenge());
    // The protected text holds its salt and challenge side by side between dashes. Finding them
    // there shows that the challenge was taken from the stored text and not made anew.
    EXPECT_TRUE(protectedPair.contains(u'-' + first.passwordDerivationSalt + u'-' + first.passwordChallenge + u'-'));
    const QString guess = responseTo(first, QStringLiteral("a guess"));
    // A refused password must not be taken for a lost session: the count at the end of the test is
    // still one device-only authentication.
    EXPECT_EQ(proapitest::outcomeOf(api->getRecoveryKeyPair(guess)), "WrongMasterPasswordException");
    // Asked for again after the refusal and equal to the first, so a wrong attempt does not use up
    // or change the challenge.
    const PasswordChallenge second = wait(api->getRecoveryPasswordChallenge());
    EXPECT_EQ(second, first);
    EXPECT_EQ(wait(api->getRecoveryKeyPair(responseTo(second, proapitest::kMasterPassword))), protectedPair);

    // Leaves the "ready" state set by hand above, and the status goes back to not started. It also
    // clears the way for the last request, which would otherwise meet a pending one.
    wait(api->abortShamirRecovery());
    EXPECT_TRUE(std::holds_alternative<RecoveryNotStarted>(wait(api->getShamirRecoveryStatus())));
    s.hasShamirConfig = false;
    EXPECT_TRUE(std::holds_alternative<RecoveryNotAvailable>(wait(api->getShamirRecoveryStatus())));
    EXPECT_EQ(proapitest::outcomeOf(api->requestShamirRecovery(QStringLiteral("p"), QStringLiteral("k"))),
              "ShamirConfigNotFoundException");
    // One device-only session served every call.
    EXPECT_EQ(pro->countOf(QStringLiteral("authenticate-device-only")), 1u);
}

// Both a lost session and a wrong response make this call fail, so it renews the session once and
// takes the second failure as the answer about the password.
TEST_F(ProShamirTest, getRecoveryKeyPairRenewsTheDeviceOnlySessionOnceThenRefusesTheResponse) {
    // A device-only session the server has since forgotten.
    wait(api->abortShamirRecovery());
    // The abort above was there only to open a device-only session. Cleared on the server alone,
    // it leaves the API object holding a session that is no longer known.
    pro->state().deviceOnlySessions.clear();
    // A stored request whose response is not the one sent (the fake reads its fields only).
    server().protectedKeyPair =
        QStringLiteral("formatP003-argon2id13-2-67108864-c2FsdA==-Y2hhbGxlbmdl-cmlnaHQ=-bm9uY2U=-Ym94");

    // The first sending fails on the session. The second, with a renewed one, gets as far as the
    // response, which does not match the stored text.
    EXPECT_EQ(outcome(keyPair), "WrongMasterPasswordException");
    EXPECT_EQ(pro->countOf(QStringLiteral("get-recovery-key-pair")), 2u);
    // One authentication from the abort and one from the renewal.
    EXPECT_EQ(pro->countOf(QStringLiteral("authenticate-device-only")), 2u);
    const std::vector<Json> bodies = pro->bodiesOf(QStringLiteral("get-recovery-key-pair"));
    // The second sending must carry the new session, not repeat the first body, and the API object
    // must keep that session afterwards.
    EXPECT_NE(bodies[0].at("deviceOnlySession"), bodies[1].at("deviceOnlySession"));
    EXPECT_EQ(bodies[1].at("deviceOnlySession"), proText(*api->deviceOnlySession()));

    // "badDeviceSession" twice: one renewal, then the second answer is read as a refusal.
    pro->reply(QStringLiteral("get-recovery-key-pair"), FakeReply::json(401, Json{{"error", "badDeviceSession"}}));
    // The scripted answer meets both sendings, so even the fresh session is turned down. Stopping
    // after one renewal keeps the call from going round without end.
    EXPECT_EQ(outcome(keyPair), "WrongMasterPasswordException");
    // Two more sendings make 4, and one more renewal makes 3 authentications.
    EXPECT_EQ(pro->countOf(QStringLiteral("get-recovery-key-pair")), 4u);
    EXPECT_EQ(pro->countOf(QStringLiteral("authenticate-device-only")), 3u);
}

}  // namespace
