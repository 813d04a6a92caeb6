// The connector client against a local fake partner service: addressing,
// bodies, each operation's status rules, and the addresses refused before
// anything is sent.

#include "business_logic/platform_and_web_services/api/ConnectorApi.h"

#include "business_logic/business_state/exceptions/ApiExceptions.h"
#include "business_logic/business_state/exceptions/ConnectorExceptions.h"
#include "business_logic/platform_and_web_services/api/PersonalApiTestFixture.h"
#include "business_logic/services/foundation/JsonInput.h"
#include "business_logic/services/foundation/JsonRead.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QUrlQuery>

#include <algorithm>
#include <functional>
#include <typeinfo>
#include <vector>

using personalapitest::Outcome;
using testsupport::FakeReply;

namespace {

// Shared ground for the tests: a fake partner server whose replies are set with partnerAnswers and
// whose received requests are then inspected. Calls expected to succeed go through wait, which
// hands back the result; calls expected to fail mostly go through run, which turns the exception
// into an Outcome.
class ConnectorApiTest : public httplayertest::HttpLayerTest {
protected:
    void SetUp() override {
        HttpLayerTest::SetUp();
        // The ".invalid" domain is reserved and does not resolve, so a call sent to the personal
        // service by mistake cannot reach a real host.
        setUpLayer(QStringLiteral("https://personal.invalid"));
    }

    // The partner's base address: the fake's origin under "/partner", written
    // as a link may give it (blanks around, a trailing "/").
    QString base() const { return QStringLiteral("  ") + server.origin() + QStringLiteral("/partner/ "); }

    // A reply stays in place for repeated requests on its route until another call for the same
    // method and route replaces it. Several tests rely on this to go through a series of statuses.
    void partnerAnswers(const QByteArray& method, const QString& route, FakeReply reply) {
        server.reply(method, QStringLiteral("/partner/") + route, std::move(reply));
    }

    template <class T>
    Outcome run(QCoro::Task<T> task) {
        // The task's result is dropped, since only success or failure matters here. An Outcome
        // built with no arguments stands for success. The task is moved because a QCoro task
        // cannot be copied.
        try {
            testsupport::runTask(std::move(task));
        } catch (...) {
            // current_exception must be called inside the handler, while the exception is still
            // being handled.
            return personalapitest::outcomeOf(std::current_exception());
        }
        return {};
    }

    testsupport::FakeHttpServer server;
};

// One value is a JSON object and the other a plain string, so a request body built from them shows
// that both shapes are sent unchanged.
std::vector<SharedFieldStructure> connectorTestFields() {
    return {
        {RequestableField::email, QStringLiteral("mail"), OpaqueJson(Json{{"address", "ann@example.com"}})},
        {RequestableField::firstname, QStringLiteral("first"), OpaqueJson(Json("Ann"))},
    };
}

TEST_F(ConnectorApiTest, routesAreJoinedToTheCleanedBaseWithOneSlash) {
    // base() has blanks on both sides and ends in "/", so joining it unchanged would leave blanks
    // in the address and a double slash before "connect".
    EXPECT_EQ(connector_api::partnerAddress(base(), QStringLiteral("connect")).toString(),
              server.origin() + QStringLiteral("/partner/connect"));
    // An address without a scheme gets https.
    EXPECT_EQ(connector_api::partnerAddress(QStringLiteral("shop.example"), QStringLiteral("connect")).toString(),
              QStringLiteral("https://shop.example/connect"));
}

// The limit is strict: a 400 with a readable body still gives a result, and 401 is the first
// status tried here that is refused.
TEST_F(ConnectorApiTest, connectSendsItsKeysAndRefusesOnlyAbove400) {
    partnerAnswers("POST", "connect", FakeReply::jsonText(200, R"({"connectionToken":"tok","redirectionUri":"https://shop.example/in"})"));
    const ConnectorConnectResult result =
        wait(connector_api::connect(base(), QStringLiteral("u-1"), QStringLiteral("pw"), std::nullopt));
    EXPECT_EQ(result, (ConnectorConnectResult{QStringLiteral("tok"), QStringLiteral("https://shop.example/in")}));
    // The token acts as a credential, so the printable form must leave it out. The search is
    // case-sensitive and the redirection address does not contain "tok", so nothing but the
    // token's value can trigger it.
    EXPECT_FALSE(result.toString().contains(QStringLiteral("tok")));
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.requests()[0].path, QStringLiteral("/partner/connect"));
    // A missing button is sent as an explicit null and the key is not left out. The bytes are
    // compared, so the order of the keys counts too.
    EXPECT_EQ(server.requests()[0].body, QByteArray(R"({"userId":"u-1","password":"pw","buttonId":null})"));

    (void)wait(connector_api::connect(base(), QStringLiteral("u-1"), QStringLiteral("pw"), QStringLiteral("b-7")));
    EXPECT_EQ(server.requests()[1].body, QByteArray(R"({"userId":"u-1","password":"pw","buttonId":"b-7"})"));

    partnerAnswers("POST", "connect", FakeReply::jsonText(400, R"({"connectionToken":"t4","redirectionUri":"r4"})"));
    EXPECT_EQ(wait(connector_api::connect(base(), "u-1", "pw", std::nullopt)).connectionToken, QStringLiteral("t4"));

    partnerAnswers("POST", "connect", FakeReply::jsonText(401, R"({"connectionToken":"t","redirectionUri":"r"})"));
    try {
        (void)wait(connector_api::connect(base(), "u-1", "pw", std::nullopt));
        ADD_FAILURE() << "401 was accepted";
    } catch (const ConnectorAccountConnectionRefusedException& e) {
        // The exception carries the partner's status.
        EXPECT_EQ(e.statusCode(), 401);
    }

    // A good status is not enough: without redirectionUri the body is refused with a type error.
    partnerAnswers("POST", "connect", FakeReply::jsonText(200, R"({"connectionToken":"t"})"));
    EXPECT_TRUE(run(connector_api::connect(base(), "u-1", "pw", std::nullopt)).failedWith(typeid(JsonTypeError)));
}

struct ConnectorExportRow {
    const char* name;
    FakeReply reply;
    // The expected message of the ConnectorImportError.
    const char* failure;  // nullptr: the account is read
};

TEST_F(ConnectorApiTest, exportReadsOnlyA200WithABody) {
    const QByteArray account =
        R"({"userId":"u-9","userData":[{"type":"email","key":"mail","value":{"address":"ann@example.com"}}]})";
    // A 201 fails although its body is the same valid account, and the message is the reason
    // phrase of the reply: "Created" by default, "Account Gone" when the partner sets its own. A
    // 200 with no body has the fixed message "No content".
    const std::vector<ConnectorExportRow> rows = {
        {"200 with a body", FakeReply::jsonText(200, account), nullptr},
        {"200 without body", FakeReply::status(200), "No content"},
        {"201 even with a valid body", FakeReply::jsonText(201, account), "Created"},
        {"another status: its reason phrase", FakeReply::jsonText(404, account).withReason("Account Gone"),
         "Account Gone"},
    };
    for (const ConnectorExportRow& row : rows) {
        SCOPED_TRACE(row.name);
        partnerAnswers("POST", "export-account", row.reply);
        try {
            const ImportedAccountData data =
                wait(connector_api::exportAccountWithToken(base(), QStringLiteral("tok"), QStringLiteral("new-pw")));
            // Reached only if the call did not throw, so a row that should fail but succeeds is
            // caught here.
            EXPECT_EQ(row.failure, nullptr);
            EXPECT_EQ(data.userId, QStringLiteral("u-9"));
            ASSERT_EQ(data.userData.size(), 1u);
            EXPECT_EQ(data.userData[0].type, RequestableField::email);
        } catch (const ConnectorImportError& e) {
            // The reverse case: a row that should succeed has thrown, and the message is printed
            // before the test stops.
            ASSERT_NE(row.failure, nullptr) << e.what();
            EXPECT_EQ(e.message(), QString::fromUtf8(row.failure));
        }
    }
    // The rows send the same arguments, so looking at the last request is enough.
    EXPECT_EQ(server.requests().back().body, QByteArray(R"({"connectionToken":"tok","newPassword":"new-pw"})"));
}

TEST_F(ConnectorApiTest, buttonConfigIsAGetWithTheIdentifierEncodedAsAQueryValue) {
    // The reply is a 404 on purpose: this operation reads the configuration from the body even
    // under an error status.
    partnerAnswers("GET", "button-config",
                   FakeReply::jsonText(404, R"({"fields":[{"type":"email","key":"mail","mandatory":true}],)"
                                            R"("generalConfigVersion":"3"})"));
    const ButtonConfig config = wait(connector_api::getConnectorButtonConfig(base(), QStringLiteral("btn-42_a.b~c")));
    EXPECT_EQ(config.generalConfigVersion, QStringLiteral("3"));
    ASSERT_EQ(config.fields.size(), 1u);
    EXPECT_EQ(server.requests()[0].method, QByteArray("GET"));
    // Letters, digits, "-", "_", "." and "~" may stand in a query as they are, so this identifier
    // must not be escaped.
    EXPECT_EQ(server.requests()[0].query, QStringLiteral("buttonId=btn-42_a.b~c"));

    (void)wait(connector_api::getConnectorButtonConfig(base(), QStringLiteral("a&admin=1#frag é+/")));
    // Left unescaped, "#" would cut the query short and "&" would start a second parameter named
    // "admin". The path is checked as well, since nothing in the identifier may alter it.
    EXPECT_EQ(server.requests()[1].path, QStringLiteral("/partner/button-config"));
    // One parameter, whose value is the identifier exactly.
    const QUrlQuery query(server.requests()[1].query);
    const QList<QPair<QString, QString>> expected = {{QStringLiteral("buttonId"), QStringLiteral("a&admin=1#frag é+/")}};
    // Decoding turns the escapes back into characters, so a single pair with the original text
    // shows that nothing was split, lost or escaped twice.
    EXPECT_EQ(query.queryItems(QUrl::FullyDecoded), expected);
}

TEST_F(ConnectorApiTest, createAccountReadsTheBodyWhateverTheStatus) {
    partnerAnswers("POST", "create-account", FakeReply::jsonText(200, R"({"userId":"u-new"})"));
    EXPECT_EQ(wait(connector_api::createAccount(base(), QStringLiteral("pw"), connectorTestFields())),
              QStringLiteral("u-new"));
    // The fields keep the order of the list, and each value is embedded as JSON: the address stays
    // an object and is not turned into a string.
    EXPECT_EQ(server.requests()[0].body,
              QByteArray(R"({"password":"pw","data":[{"type":"email","key":"mail","value":{"address":"ann@example.com"}},)"
                         R"({"type":"firstname","key":"first","value":"Ann"}]})"));

    partnerAnswers("POST", "create-account", FakeReply::jsonText(403, R"({"message":"Already registered"})"));
    // On a 403 the partner's message becomes the text of the exception.
    const Outcome refused = run(connector_api::createAccount(base(), QStringLiteral("pw"), {}));
    EXPECT_TRUE(refused.failedWith(typeid(ConnectorForbiddenException)));
    EXPECT_EQ(refused.message, "ConnectorForbiddenException Already registered");

    partnerAnswers("POST", "create-account", FakeReply::jsonText(403, R"({"userId":"u-new"})"));
    // A 403 is read as a refusal even when it holds a userId; with no message to read, the result
    // is a type error and not an account.
    EXPECT_TRUE(run(connector_api::createAccount(base(), "pw", {})).failedWith(typeid(JsonTypeError)));

    partnerAnswers("POST", "create-account", FakeReply::jsonText(409, R"({"userId":"u-409"})"));
    // A 409 with a userId counts as success, so 403 is a special case and not an example of how
    // error statuses are treated.
    EXPECT_EQ(wait(connector_api::createAccount(base(), "pw", {})), QStringLiteral("u-409"));
}

struct ConnectorUpdateRow {
    const char* name;
    FakeReply reply;
    // A pointer, because type_info objects cannot be copied; it also allows null for the rows that
    // must succeed.
    const std::type_info* raises;  // nullptr: done
};

TEST_F(ConnectorApiTest, updateDataFailsOnlyOnAMessage) {
    // Neither an empty body nor a 400 is a failure. A message fails the call even under a 200, and
    // a body that is not JSON raises a syntax error. A 500 raises the server error although it has
    // no body.
    const std::vector<ConnectorUpdateRow> rows = {
        {"200 empty", FakeReply::status(200), nullptr},
        {"400 empty", FakeReply::status(400), nullptr},
        {"object without message", FakeReply::jsonText(200, R"({"ok":true})"), nullptr},
        {"message", FakeReply::jsonText(200, R"({"message":"Locked account"})"), &typeid(ConnectorForbiddenException)},
        {"500: the server error", FakeReply::status(500), &typeid(ServerInternalErrorException)},
        {"not JSON", FakeReply::jsonText(200, "done"), &typeid(JsonSyntaxError)},
    };
    for (const ConnectorUpdateRow& row : rows) {
        SCOPED_TRACE(row.name);
        partnerAnswers("POST", "update-data", row.reply);
        const Outcome outcome =
            run(connector_api::updateData(base(), QStringLiteral("u-1"), QStringLiteral("pw"), connectorTestFields()));
        if (row.raises) EXPECT_TRUE(outcome.failedWith(*row.raises)) << outcome.message;
        else EXPECT_TRUE(outcome.succeeded()) << outcome.message;
    }
    // Only the names and order of the keys are checked here; the form of the data entries is
    // checked in the account creation test.
    EXPECT_EQ(server.requests()[0].jsonKeys(), (QStringList{"userId", "password", "data"}));
}

struct ConnectorDeletionRow {
    const char* name;
    FakeReply reply;
    DeletionStatus expected;
    // Tells whether the failure must also reach the error reporter, because the returned status
    // alone cannot separate an error announced by the partner from an unusable reply.
    bool reported;
};

TEST_F(ConnectorApiTest, deletionNeverFailsAndMapsTheUpperCaseNames) {
    // A 401 counts as done: the partner no longer accepts the account. A 404 is an error even
    // though its body says "DONE", so that body does not count, while a 202 is read like a 200. An
    // "ERROR" sent by the partner is a normal answer and goes unreported; a lower-case name, a
    // missing status or a body that is not JSON gives the same result but is reported.
    const std::vector<ConnectorDeletionRow> rows = {
        {"401: gone", FakeReply::status(401), DeletionStatus::done, false},
        {"404", FakeReply::jsonText(404, R"({"deletionStatus":"DONE"})"), DeletionStatus::error, false},
        {"500", FakeReply::status(500), DeletionStatus::error, true},
        {"PENDING", FakeReply::jsonText(200, R"({"deletionStatus":"PENDING"})"), DeletionStatus::pending, false},
        {"DENIED", FakeReply::jsonText(200, R"({"deletionStatus":"DENIED"})"), DeletionStatus::denied, false},
        {"CANCELED", FakeReply::jsonText(202, R"({"deletionStatus":"CANCELED"})"), DeletionStatus::canceled, false},
        {"DONE", FakeReply::jsonText(200, R"({"deletionStatus":"DONE"})"), DeletionStatus::done, false},
        {"ERROR", FakeReply::jsonText(200, R"({"deletionStatus":"ERROR"})"), DeletionStatus::error, false},
        {"lower case", FakeReply::jsonText(200, R"({"deletionStatus":"pending"})"), DeletionStatus::error, true},
        {"missing status", FakeReply::jsonText(200, "{}"), DeletionStatus::error, true},
        {"not JSON", FakeReply::jsonText(200, "<html>"), DeletionStatus::error, true},
    };
    for (const ConnectorDeletionRow& row : rows) {
        SCOPED_TRACE(row.name);
        partnerAnswers("POST", "delete-account-and-data", row.reply);
        // Reports pile up in the fixture, so they are cleared for each row; otherwise an earlier
        // row's report would count for this one.
        m_reporter->reports.clear();
        EXPECT_EQ(wait(connector_api::deleteAccountAndData(base(), QStringLiteral("u-1"), QStringLiteral("pw"))),
                  row.expected);
        // Only the reports made under this operation's own context are counted.
        const bool reported = std::any_of(m_reporter->reports.begin(), m_reporter->reports.end(), [](const auto& r) {
            return r.context == QStringLiteral("connector_api.deleteAccountAndData");
        });
        EXPECT_EQ(reported, row.reported);
    }
    m_reporter->reports.clear();
    partnerAnswers("POST", "delete-account-and-data", FakeReply::jsonText(200, R"({"deletionStatus":"pending"})"));
    (void)wait(connector_api::deleteAccountAndData(base(), "u-1", "pw"));
    ASSERT_EQ(m_reporter->reports.size(), 1u);
    // The report quotes the value as received, so an unknown status can be identified from the
    // report alone.
    EXPECT_EQ(m_reporter->reports[0].message, QStringLiteral("Value pending not managed"));
    EXPECT_EQ(server.requests()[0].body, QByteArray(R"({"userId":"u-1","password":"pw"})"));
}

TEST_F(ConnectorApiTest, unsafeOrUnreadableBaseAddressesAreRefusedBeforeSending) {
    struct ConnectorRefusal {
        QString base;
        const std::type_info* raises;
    };
    // Two kinds of refusal: an address that can be read but whose scheme is not accepted, and one
    // that cannot be parsed, with a blank in the host or an unclosed bracket. The ftp row uses the
    // loopback address, so being local does not make up for a wrong scheme.
    const std::vector<ConnectorRefusal> refusals = {
        {QStringLiteral("http://partner.example"), &typeid(UnsafeAddressError)},
        {QStringLiteral("ftp://127.0.0.1"), &typeid(UnsafeAddressError)},
        {QStringLiteral("exa mple.com"), &typeid(UnreadableAddressError)},
        {QStringLiteral("[::1"), &typeid(UnreadableAddressError)},
    };
    for (const ConnectorRefusal& refusal : refusals) {
        SCOPED_TRACE(refusal.base.toStdString());
        // The operations are tried one by one because each must refuse the address itself; one
        // that skipped the check would show up here.
        EXPECT_TRUE(run(connector_api::connect(refusal.base, "u-1", "pw", std::nullopt)).failedWith(*refusal.raises));
        EXPECT_TRUE(run(connector_api::getConnectorButtonConfig(refusal.base, "b")).failedWith(*refusal.raises));
        EXPECT_TRUE(run(connector_api::createAccount(refusal.base, "pw", {})).failedWith(*refusal.raises));
        EXPECT_TRUE(run(connector_api::updateData(refusal.base, "u-1", "pw", {})).failedWith(*refusal.raises));
        EXPECT_TRUE(run(connector_api::exportAccountWithToken(refusal.base, "t", "pw")).failedWith(*refusal.raises));
        m_reporter->reports.clear();
        // Deletion does not throw, even for a refused address: it returns the error status and
        // leaves one report, hence the clearing just before.
        EXPECT_EQ(wait(connector_api::deleteAccountAndData(refusal.base, "u-1", "pw")), DeletionStatus::error);
        EXPECT_EQ(m_reporter->reports.size(), 1u);
    }
    EXPECT_EQ(server.requestCount(), 0u);
    // The refused addresses do not point at the fake server, so its request count alone would miss
    // a request sent elsewhere; the log must show no POST either.
    EXPECT_FALSE(logText().contains(QStringLiteral("POST ")));
}

}  // namespace
