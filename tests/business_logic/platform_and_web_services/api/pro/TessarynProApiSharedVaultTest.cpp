// The shared-vault and recipient calls: bodies, answer rules, and a shared
// vault's life against the fake Pro server's rules (access, version stamps,
// owners, search sessions).

#include "business_logic/business_state/exceptions/ApiExceptions.h"
#include "business_logic/business_state/exceptions/AuthenticationExceptions.h"
#include "business_logic/business_state/exceptions/SharedVaultExceptions.h"
#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/platform_and_web_services/api/pro/ProApiTestFixture.h"
#include "business_logic/platform_and_web_services/app_version/AppVersion.h"
#include "support/FakeProSharedVaults.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <chrono>

using proapitest::droppingValue;
using proapitest::ProApiTest;
using proapitest::proText;
using testsupport::FakeReply;

namespace {

// Runs the sharing calls of the Pro API client against a scripted or simulated server. The fixture
// lays a fake sharing server over the Pro server of its base, so a test either sets a route's
// answer with pro->reply() or fills shared() and lets the fake apply its rules. The tests then
// compare three sides: what the call returned or raised, what the server recorded as request
// bodies, and what state was left in the client or the fake. Nearly all tests start with unlock(),
// which authenticates once, so the expected authentication counts include that one.
class ProSharedVaultTest : public ProApiTest {
protected:
    void SetUp() override {
        ProApiTest::SetUp();
        // The sharing fake is built on the Pro server object, so the base set-up has to run first
        // to provide it.
        sharing = std::make_unique<testsupport::FakeProSharedVaults>(*pro);
    }
    void TearDown() override {
        // Released in the reverse order of set-up: the sharing fake refers to the Pro server, so
        // it goes before the base tears that server down.
        sharing.reset();
        ProApiTest::TearDown();
    }

    // Gives a reference to the live state: a test can plant users and vaults before a call and
    // read the effect after it.
    testsupport::FakeProSharingState& shared() { return sharing->state(); }

    // The log lines of the uploads' answers.
    QStringList uploadLogLines() const {
        // The pattern is anchored at the start, so a line that merely mentions the upload answer
        // further in is not counted.
        return m_reporter->logs.filter(QRegularExpression(QStringLiteral("^updateSharedVaultData response: ")));
    }

    // One account and one code, built anew on each call with equal content, so tests can compare
    // details().toMap() with what was sent or stored.
    static SharedVaultContentDetails details() {
        SharedVaultContentDetails d;
        d.accounts.push_back({QStringLiteral("1_0_4"), {QStringLiteral("https://mail.example")},
                              QStringLiteral("Mail"), QStringLiteral("alice")});
        d.codes.push_back({QStringLiteral("1_0_5"), QStringLiteral("Door")});
        return d;
    }

    // Calls of the table, with fixed arguments.
    static QCoro::Task<> create(TessarynProApi& a) {
        // droppingValue() discards the result, so calls that return something and calls that
        // return nothing share one signature and fit in the same table column.
        return droppingValue(a.createProSharedVault(QStringLiteral("formatP003-data"), QStringLiteral("sealed-key"),
                                                    QStringLiteral("Team")));
    }
    static QCoro::Task<> get(TessarynProApi& a) { return droppingValue(a.getSharedVaultData(12)); }
    static QCoro::Task<> update(TessarynProApi& a) {
        // The stamp t0 matches no real upload; this helper is meant for tables where the answer is
        // scripted and the stamp is only carried along.
        return droppingValue(a.updateSharedVaultData(details(), QStringLiteral("t0"), QStringLiteral("formatP003-v2"),
                                                     12, VaultStats{}));
    }
    static QCoro::Task<> rename(TessarynProApi& a) { return a.renameSharedVaultData(QStringLiteral("New"), 12); }
    static QCoro::Task<> deleteVault(TessarynProApi& a) { return a.deleteSharedVaultData(12); }
    static QCoro::Task<> recipients(TessarynProApi& a) { return droppingValue(a.getRecipientsForSharedVaults(12)); }
    static QCoro::Task<> search(TessarynProApi& a) {
        return droppingValue(a.getMatchingEmailAddressesForSharing(QStringLiteral("bo")));
    }
    static QCoro::Task<> publicKey(TessarynProApi& a) {
        return droppingValue(a.getRecipientPublicKey(QStringLiteral("bob@company.example")));
    }
    static QCoro::Task<> add(TessarynProApi& a) {
        // Recipient 7 and vault 12 are the numbers the body checks look for; the recipient comes
        // before the vault in the argument list, and swapping them would still compile.
        return a.addRecipientToSharedVault(BlindAccess, QStringLiteral("sealed-for-bob"), 7, 12);
    }
    static QCoro::Task<> removeRecipients(TessarynProApi& a) { return a.removeRecipientsFromSharedVault({7, 8}, 12); }
    static QCoro::Task<> rights(TessarynProApi& a) {
        return a.updateRecipientsRightsOnSharedVault({7, 8}, 12, ReaderAccess);
    }

    std::unique_ptr<testsupport::FakeProSharedVaults> sharing;
};

// One row per call: the route, its good answer, and the keys sent after the common four.
struct SharingBodyRow {
    const char* route;
    Json answer;
    proapitest::ProCall call;
    QStringList keys;
};

TEST_F(ProSharedVaultTest, everyCallSendsTheCommonFourKeysThenItsOwnInOrder) {
    unlock();
    // A complete vault answer: the get call only succeeds when the fields it reads are present and
    // of the right type.
    const Json vault = Json{{"id", 12},          {"name", "Team"},          {"accessLevel", "owner"},
                            {"encryptedData", "d"}, {"encryptedKey", "k"}, {"lastUpdatedAt", "t1"}};
    // Each route appears in one row only, which is what lets the loop expect exactly one recorded
    // request per route.
    const std::vector<SharingBodyRow> rows = {
        {"create-shared-vault", Json{{"sharedVaultId", 12}, {"lastUpdatedAt", "t1"}}, create,
         {"encryptedData", "sharedVaultName", "encryptedSharedVaultKey"}},
        {"get-shared-vault-data", Json{{"sharedVault", vault}}, get, {"sharedVaultId"}},
        {"update-shared-vault-data", Json{{"lastUpdatedAt", "t2"}}, update,
         {"sharedVaultId", "newEncryptedData", "lastUpdatedAt", "vaultStats", "contentDetails"}},
        {"rename-shared-vault", Json::object(), rename, {"sharedVaultId", "newName"}},
        {"delete-shared-vault", Json::object(), deleteVault, {"sharedVaultId"}},
        {"get-recipients-for-shared-vault", Json{{"recipients", Json::array()}}, recipients, {"sharedVaultId"}},
        {"get-matching-email-addresses-for-sharing", Json{{"emails", Json::array()}}, search,
         {"emailAddressSearch", "searchSession"}},
        {"get-recipient-public-key", Json{{"id", 7}, {"publicKey", "pk"}}, publicKey, {"emailAddress"}},
        {"add-recipient-to-shared-vault", Json::object(), add,
         {"sharedVaultId", "recipientId", "encryptedSharedVaultKey", "accessLevel"}},
        {"remove-recipients-from-shared-vault", Json::object(), removeRecipients, {"sharedVaultId", "recipientIds"}},
        {"update-recipients-rights-on-shared-vault", Json::object(), rights,
         {"sharedVaultId", "recipientIds", "updatedAccessLevel"}},
    };
    for (const SharingBodyRow& row : rows) {
        SCOPED_TRACE(row.route);
        const QString route = QString::fromUtf8(row.route);
        // The answer is scripted because vault 12 is never created in this test; the subject is
        // the request, not the server's rules.
        pro->reply(route, FakeReply::json(200, row.answer));
        EXPECT_EQ(outcome(row.call), "ok");
        const std::vector<testsupport::RecordedRequest> sent = pro->requestsTo(route);
        // Stops here on a wrong count, since the lines below index the first request.
        ASSERT_EQ(sent.size(), 1u);
        // The keys are compared as an ordered list, so a missing key, an extra one and a swapped
        // pair all fail. For a rename the full list is userEmail, deviceId, deviceSession,
        // appVersion, sharedVaultId, newName.
        EXPECT_EQ(sent[0].jsonKeys(), QStringList({"userEmail", "deviceId", "deviceSession", "appVersion"}) + row.keys);
        const Json body = sent[0].json();
        EXPECT_EQ(body.at("userEmail"), "alice@company.example");
        EXPECT_EQ(body.at("deviceId"), "device-alice-1");
        EXPECT_EQ(body.at("deviceSession"), proText(*api->deviceSession()));
        EXPECT_EQ(body.at("appVersion"), proText(cachedAppVersion()));
        // Creating a vault, searching addresses and fetching a public key name no vault, so their
        // bodies skip this check.
        if (body.contains("sharedVaultId")) {
            // The type is checked apart from the value because a JSON comparison of 12.0 with 12
            // also holds; equality alone would let a decimal id through.
            EXPECT_TRUE(body.at("sharedVaultId").is_number_integer());
            EXPECT_EQ(body.at("sharedVaultId"), 12);
        }
    }
    // Values that travel in a form of their own.
    const Json added = pro->bodiesOf(QStringLiteral("add-recipient-to-shared-vault")).at(0);
    // The enum value is sent as a lower-case word, not as its number.
    EXPECT_EQ(added.at("accessLevel"), "blind");
    EXPECT_EQ(added.at("recipientId"), 7);
    const Json changed = pro->bodiesOf(QStringLiteral("update-recipients-rights-on-shared-vault")).at(0);
    // The list of ids travels as a JSON array of numbers in the order given.
    EXPECT_EQ(changed.at("recipientIds"), Json::array({7, 8}));
    EXPECT_EQ(changed.at("updatedAccessLevel"), "reader");
    const Json uploaded = pro->bodiesOf(QStringLiteral("update-shared-vault-data")).at(0);
    EXPECT_EQ(uploaded.at("contentDetails"), details().toMap());
    EXPECT_EQ(uploaded.at("vaultStats"), VaultStats{}.toMap());
    // No search came before, so no session is held; the key is still sent, with null as its value.
    EXPECT_TRUE(pro->bodiesOf(QStringLiteral("get-matching-email-addresses-for-sharing")).at(0).at("searchSession").is_null());
}

TEST_F(ProSharedVaultTest, accessLevelsTravelByName) {
    unlock();
    const std::vector<std::pair<AccessLevel, const char*>> levels = {
        {BlindAccess, "blind"}, {ReaderAccess, "reader"}, {EditorAccess, "editor"}, {OwnerAccess, "owner"}};
    pro->reply(QStringLiteral("update-recipients-rights-on-shared-vault"), FakeReply::json(200, Json::object()));
    // Each call is awaited before the next starts, so the recorded bodies come in the order of the
    // levels and can be matched by index.
    for (const auto& [level, name] : levels) wait(api->updateRecipientsRightsOnSharedVault({7}, 12, level));
    const std::vector<Json> bodies = pro->bodiesOf(QStringLiteral("update-recipients-rights-on-shared-vault"));
    // Guards the indexing below: with fewer bodies than levels the loop would read past the end.
    ASSERT_EQ(bodies.size(), levels.size());
    for (std::size_t i = 0; i < levels.size(); ++i) EXPECT_EQ(bodies[i].at("updatedAccessLevel"), levels[i].second);
}

// Each row gives a name, a route, the scripted answers, the call and the expected outcome, which
// is "ok" or the name of the exception raised.
TEST_F(ProSharedVaultTest, answerRules) {
    unlock();
    const Json vault = Json{{"id", 12},          {"name", "Team"},          {"accessLevel", "owner"},
                            {"encryptedData", "d"}, {"encryptedKey", "k"}, {"lastUpdatedAt", "t1"}};
    // A copy that differs only in the type of its id, so a failure of that row can come from
    // nothing else.
    Json vaultWithTextId = vault;
    vaultWithTextId["id"] = "12";
    // Wraps a single answer in the list the table expects. Rows that need exact JSON spelling,
    // such as an id written 12.0, give raw text instead.
    const auto json = [](int status, const Json& body) { return std::vector<FakeReply>{FakeReply::json(status, body)}; };
    // An answer with a status and no body, for rows where the status alone decides or where the
    // lack of a body is the point.
    const auto empty = [](int status) { return std::vector<FakeReply>{FakeReply::status(status)}; };
    // Used with both 403 and 302 to show that this error is recognised from the body, whatever the
    // status.
    const Json lastOwner = Json{{"error", "last_owner_error"}};
    // The rows pin down limits a change could move. Rename, recipients, add and remove accept 399
    // and refuse 400. A 401 means revoked access for get, but only an unexpected result for
    // rename. An empty body gives UnexpectedApiResult where data is needed, while a field of the
    // wrong type gives JsonTypeError. For rights the body is looked at before a redirect status is
    // accepted: 302 alone is "ok", 302 with last_owner_error is not.
    expectOutcomes({
        {"create: id and date", "create-shared-vault", json(200, Json{{"sharedVaultId", 12}, {"lastUpdatedAt", "t1"}}),
         create, "ok"},
        {"create: empty body", "create-shared-vault", empty(200), create, "UnexpectedApiResult"},
        {"create: id as a text", "create-shared-vault", json(200, Json{{"sharedVaultId", "12"}, {"lastUpdatedAt", "t1"}}),
         create, "JsonTypeError"},
        {"create: id as a decimal", "create-shared-vault",
         {FakeReply::jsonText(200, R"({"sharedVaultId":12.0,"lastUpdatedAt":"t1"})")}, create, "JsonTypeError"},
        {"create: no date", "create-shared-vault", json(200, Json{{"sharedVaultId", 12}}), create, "JsonTypeError"},
        {"create: not an object", "create-shared-vault", {FakeReply::jsonText(200, "[12]")}, create, "JsonTypeError"},
        {"create: 404", "create-shared-vault", empty(404), create, "ProServerNotFoundException"},
        {"get: shared vault", "get-shared-vault-data", json(200, Json{{"sharedVault", vault}}), get, "ok"},
        {"get: 401 after the re-authentication", "get-shared-vault-data", json(401, Json{{"error", "x"}}), get,
         "SharedVaultAccessRevokedException"},
        {"get: no shared vault", "get-shared-vault-data", json(200, Json{{"other", 1}}), get, "UnexpectedApiResult"},
        {"get: empty body", "get-shared-vault-data", empty(200), get, "UnexpectedApiResult"},
        {"get: id as a text", "get-shared-vault-data", json(200, Json{{"sharedVault", vaultWithTextId}}), get,
         "JsonTypeError"},
        {"get: 403", "get-shared-vault-data", json(403, Json{{"error", "forbidden"}}), get, "UnexpectedApiResult"},
        {"update: date", "update-shared-vault-data", json(200, Json{{"lastUpdatedAt", "t2"}}), update, "ok"},
        {"update: outdated", "update-shared-vault-data", json(409, Json{{"error", "outdated"}}), update,
         "OutdatedDataException"},
        {"update: other error", "update-shared-vault-data", json(200, Json{{"error", "quota"}}), update,
         "UnexpectedApiResult"},
        {"update: empty body", "update-shared-vault-data", empty(200), update, "UnexpectedApiResult"},
        {"rename: 399", "rename-shared-vault", empty(399), rename, "ok"},
        {"rename: 400", "rename-shared-vault", empty(400), rename, "UnexpectedApiResult"},
        {"rename: 401 after the re-authentication", "rename-shared-vault", empty(401), rename, "UnexpectedApiResult"},
        {"delete: 302", "delete-shared-vault", empty(302), deleteVault, "ok"},
        {"delete: 403", "delete-shared-vault", json(403, Json{{"error", "not_allowed"}}), deleteVault, "UnexpectedApiResult"},
        {"delete: 404", "delete-shared-vault", empty(404), deleteVault, "ProServerNotFoundException"},
        {"recipients: 399", "get-recipients-for-shared-vault",
         json(399, Json{{"recipients", Json::array({Json{{"id", 7}, {"email", "bob@company.example"}}})}}), recipients,
         "ok"},
        {"recipients: 400", "get-recipients-for-shared-vault", json(400, Json{{"recipients", Json::array()}}),
         recipients, "UnexpectedApiResult"},
        {"recipients: id as a decimal", "get-recipients-for-shared-vault",
         {FakeReply::jsonText(200, R"({"recipients":[{"id":7.0,"email":"bob@company.example"}]})")}, recipients,
         "JsonTypeError"},
        {"recipients: no list", "get-recipients-for-shared-vault", json(200, Json::object()), recipients,
         "JsonTypeError"},
        {"search: empty body", "get-matching-email-addresses-for-sharing", empty(200), search, "UnexpectedApiResult"},
        {"search: an address that is not a text", "get-matching-email-addresses-for-sharing",
         json(200, Json{{"emails", Json::array({1})}}), search, "JsonTypeError"},
        {"key: empty body", "get-recipient-public-key", empty(200), publicKey, "UnexpectedApiResult"},
        {"key: id as a text", "get-recipient-public-key", json(200, Json{{"id", "7"}, {"publicKey", "pk"}}), publicKey,
         "JsonTypeError"},
        {"key: an unknown address", "get-recipient-public-key", json(400, Json{{"error", "unknown_user"}}), publicKey,
         "UnexpectedApiResult"},
        {"key: an error status with a key", "get-recipient-public-key",
         json(403, Json{{"id", 7}, {"publicKey", "pk"}}), publicKey, "UnexpectedApiResult"},
        {"add: 399", "add-recipient-to-shared-vault", empty(399), add, "ok"},
        {"add: 400", "add-recipient-to-shared-vault", empty(400), add, "UnexpectedApiResult"},
        {"remove: 399", "remove-recipients-from-shared-vault", empty(399), removeRecipients, "ok"},
        {"remove: 400", "remove-recipients-from-shared-vault", empty(400), removeRecipients, "UnexpectedApiResult"},
        {"rights: 204", "update-recipients-rights-on-shared-vault", empty(204), rights, "ok"},
        {"rights: 403 last owner", "update-recipients-rights-on-shared-vault", json(403, lastOwner), rights,
         "LastOwnerException"},
        {"rights: 403 other error", "update-recipients-rights-on-shared-vault", json(403, Json{{"error", "nope"}}),
         rights, "UnexpectedApiResult"},
        {"rights: 403 without a body", "update-recipients-rights-on-shared-vault", empty(403), rights,
         "UnexpectedApiResult"},
        {"rights: 302", "update-recipients-rights-on-shared-vault", empty(302), rights, "ok"},
        {"rights: 302 last owner", "update-recipients-rights-on-shared-vault", json(302, lastOwner), rights,
         "LastOwnerException"},
        {"rights: error not a text", "update-recipients-rights-on-shared-vault", json(403, Json{{"error", 3}}), rights,
         "JsonTypeError"},
    });
    // Only the first 401 of the table re-authenticated: the session held is good.
    EXPECT_EQ(pro->countOf(QStringLiteral("authenticate")), 3u);
}

TEST_F(ProSharedVaultTest, aSharedVaultsLifeAgainstTheServer) {
    // Bob must be known to the server before he can be searched for; his id 7 is used by the
    // recipient steps further down.
    shared().users.push_back({7, QStringLiteral("bob@company.example"), QStringLiteral("bob-public-key")});
    unlock();

    const CreatedProSharedVault created = wait(api->createProSharedVault(
        QStringLiteral("formatP003-first"), QStringLiteral("sealed-for-alice"), QStringLiteral("Team")));
    // The fake numbers its first vault 12, and the later steps rely on it by using the literal
    // number.
    EXPECT_EQ(created.sharedVaultId, 12);
    const ProSharedVaultRemoteData read = wait(api->getSharedVaultData(created.sharedVaultId));
    // Compares every field at once: the creator becomes the owner, gets back the key sealed at
    // creation, and reads the same stamp that the creation returned.
    EXPECT_EQ(read, (ProSharedVaultRemoteData{12, QStringLiteral("Team"), OwnerAccess, QStringLiteral("formatP003-first"),
                                              QStringLiteral("sealed-for-alice"), created.lastUpdatedAt}));

    VaultStats stats;
    // One account and one code, in line with details(), and different from the default statistics,
    // so a call that dropped the argument would be noticed.
    stats.nbAccounts = 1;
    stats.nbCodes = 1;
    // The upload presents the stamp just read, which is the server's current one, and receives the
    // stamp that replaces it.
    const QString next = wait(
        api->updateSharedVaultData(details(), read.lastUpdatedAt, QStringLiteral("formatP003-v2"), 12, stats));
    // The stamp has to change, or the old one would still be accepted in the refusal checked
    // below.
    EXPECT_NE(next, read.lastUpdatedAt);
    EXPECT_EQ(shared().sharedVaults.at(12).encryptedData, QStringLiteral("formatP003-v2"));
    EXPECT_EQ(shared().sharedVaults.at(12).lastVaultStats, stats.toMap());
    EXPECT_EQ(shared().sharedVaults.at(12).lastContentDetails, details().toMap());
    // Another device's stale stamp (and a first upload without one) are refused, after the answer is logged.
    m_reporter->logs.clear();
    // Reuses the stamp from before the accepted upload, as a device would that has not yet seen
    // version 2.
    EXPECT_EQ(proapitest::outcomeOf(api->updateSharedVaultData(details(), read.lastUpdatedAt,
                                                               QStringLiteral("formatP003-v3"), 12, stats)),
              "OutdatedDataException");
    EXPECT_EQ(uploadLogLines(), QStringList{QStringLiteral(R"(updateSharedVaultData response: {"error":"outdated"})")});
    // Without a stamp the client claims to know no version; the server already holds one, so it
    // refuses in the same way.
    EXPECT_EQ(proapitest::outcomeOf(api->updateSharedVaultData(details(), std::nullopt, QStringLiteral("formatP003-v3"),
                                                               12, stats)),
              "OutdatedDataException");
    // A missing stamp is sent as an explicit null and the key is not left out.
    EXPECT_TRUE(pro->bodiesOf(QStringLiteral("update-shared-vault-data")).back().at("lastUpdatedAt").is_null());
    // Neither refused upload touched the data: version 2 is still stored, not version 3.
    EXPECT_EQ(shared().sharedVaults.at(12).encryptedData, QStringLiteral("formatP003-v2"));

    wait(api->renameSharedVaultData(QStringLiteral("Team A"), 12));
    EXPECT_EQ(shared().sharedVaults.at(12).name, QStringLiteral("Team A"));

    // Bob is found, added blind, then made a reader.
    EXPECT_EQ(wait(api->getMatchingEmailAddressesForSharing(QStringLiteral("BOB"))),
              std::vector<QString>{QStringLiteral("bob@company.example")});
    const ProSharedVaultRecipientWithPublicKey bob = wait(api->getRecipientPublicKey(QStringLiteral("bob@company.example")));
    EXPECT_EQ(bob, (ProSharedVaultRecipientWithPublicKey{7, QStringLiteral("bob-public-key")}));
    // The id comes from the public key answer, which is how a caller goes from an address to a
    // recipient.
    wait(api->addRecipientToSharedVault(BlindAccess, QStringLiteral("sealed-for-bob"), bob.id, 12));
    wait(api->updateRecipientsRightsOnSharedVault({bob.id}, 12, ReaderAccess));
    // The list includes the owner herself, and Bob appears once with the later level, so the
    // change of rights replaced the blind access instead of adding an entry.
    EXPECT_EQ(wait(api->getRecipientsForSharedVaults(12)),
              (std::vector<ProSharedVaultRecipientWithEmail>{{1, QStringLiteral("alice@company.example"), OwnerAccess},
                                                             {7, QStringLiteral("bob@company.example"), ReaderAccess}}));

    // Alice cannot leave the shared vault without an owner.
    EXPECT_EQ(proapitest::outcomeOf(api->updateRecipientsRightsOnSharedVault({1}, 12, EditorAccess)),
              "LastOwnerException");
    // The refusal must leave her level as it was on the server, not only raise an error in the
    // client.
    EXPECT_EQ(sharing->recipientOf(12, 1)->accessLevel, QStringLiteral("owner"));

    wait(api->removeRecipientsFromSharedVault({7}, 12));
    // A null pointer here means that the vault still exists but Bob has no entry in it.
    EXPECT_EQ(sharing->recipientOf(12, 7), nullptr);
    wait(api->deleteSharedVaultData(12));
    EXPECT_TRUE(shared().sharedVaults.empty());
    // The whole sequence ran on the session obtained by unlock(); none of the refusals above led
    // to a new authentication.
    EXPECT_EQ(pro->countOf(QStringLiteral("authenticate")), 1u);
}

TEST_F(ProSharedVaultTest, anAccessTakenAwayIsRefusedTwiceAroundOneReauthentication) {
    // Bob's shared vault, of which Alice is no longer a recipient; her session has expired.
    testsupport::FakeProSharedVault bobs;
    bobs.id = 40;
    // Bob is the only recipient, so Alice stays refused however good her session is.
    bobs.recipients.push_back({7, QStringLiteral("owner"), QStringLiteral("sealed-for-bob")});
    shared().sharedVaults[40] = bobs;
    unlock();
    // Only the server forgets the sessions; the client still holds its old one and sends it, which
    // sets off the re-authentication.
    pro->state().deviceSessions.clear();

    // The first refusal is put down to the session and answered by re-authenticating. The second
    // comes with a new session, so it can only mean that the access is gone.
    EXPECT_EQ(proapitest::outcomeOf(api->getSharedVaultData(40)), "SharedVaultAccessRevokedException");
    // Two requests: the original and a single retry. A third would mean that the client keeps
    // retrying.
    EXPECT_EQ(pro->countOf(QStringLiteral("get-shared-vault-data")), 2u);
    // One from unlock() and one between the two requests.
    EXPECT_EQ(pro->countOf(QStringLiteral("authenticate")), 2u);
    // The retry carried the new session.
    EXPECT_EQ(pro->bodiesOf(QStringLiteral("get-shared-vault-data")).back().at("deviceSession"),
              proText(pro->state().grantedSessions.back()));
}

TEST_F(ProSharedVaultTest, aFailingReauthenticationRaisesItsOwnError) {
    testsupport::FakeProSharedVault team;
    team.id = 12;
    // Alice owns this vault, so the errors below come from the re-authentication and not from a
    // lack of access.
    team.recipients.push_back({1, QStringLiteral("owner"), QStringLiteral("sealed-for-alice")});
    shared().sharedVaults[12] = team;
    // Pairs a way to spoil the re-authentication with the error it must surface; breakIt runs
    // inside the loop, after the state has been reset.
    struct Case {
        const char* name;
        std::function<void()> breakIt;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"wrong password", [this] { api->setMasterPassword(QStringLiteral("not the password")); },
         "WrongMasterPasswordException"},
        {"revoked device", [this] { pro->state().challengeError = QStringLiteral("revoked"); },
         "ProDeviceRevokedException"},
        {"no vault data", [this] { pro->state().hasVaultData = false; }, "ReauthenticationWithDeviceChallengeError"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a default server state that keeps only the account, which undoes
        // the challenge error or missing vault data set by an earlier case. The vault survives
        // because the sharing fake holds its own state.
        testsupport::FakeProServerState fresh;
        fresh.account = pro->state().account;
        pro->state() = fresh;
        // The password is held by the client, so resetting the server does not bring it back after
        // the wrong-password case.
        api->setMasterPassword(proapitest::kMasterPassword);
        // Has to come after both resets, which would otherwise undo it.
        c.breakIt();
        // Requests add up over the cases, so each case measures from its own starting count.
        const std::size_t before = pro->countOf(QStringLiteral("get-shared-vault-data"));
        EXPECT_EQ(proapitest::outcomeOf(api->getSharedVaultData(12)), c.expected);
        // No retry after a failed re-authentication.
        EXPECT_EQ(pro->countOf(QStringLiteral("get-shared-vault-data")), before + 1);
    }
}

TEST_F(ProSharedVaultTest, theSearchSessionIsCarriedFromOneSearchToTheNext) {
    // Both addresses contain "bob" but only one contains "bobby", so the sizes of the two results
    // show that the search text reached the server.
    shared().users.push_back({7, QStringLiteral("bob@company.example"), QStringLiteral("pk7")});
    shared().users.push_back({8, QStringLiteral("bobby@company.example"), QStringLiteral("pk8")});
    unlock();
    EXPECT_FALSE(api->searchSession());

    EXPECT_EQ(wait(api->getMatchingEmailAddressesForSharing(QStringLiteral("bob"))).size(), 2u);
    // Makes sure there is a session before the first one is dereferenced.
    ASSERT_EQ(shared().searchSessions.size(), 1u);
    // The server makes up this value, so the test reads it from the fake instead of expecting a
    // fixed text.
    const QString granted = *shared().searchSessions.begin();
    EXPECT_EQ(api->searchSession(), granted);
    // The server knows the session: its answer has none, and the one held is kept.
    EXPECT_EQ(wait(api->getMatchingEmailAddressesForSharing(QStringLiteral("bobby"))),
              std::vector<QString>{QStringLiteral("bobby@company.example")});
    // An answer without a session must not be taken as an order to clear the one held.
    EXPECT_EQ(api->searchSession(), granted);
    // A new session from the server replaces it.
    pro->reply(QStringLiteral("get-matching-email-addresses-for-sharing"),
               FakeReply::json(200, Json{{"searchSession", "search-2"}, {"emails", Json::array()}}));
    wait(api->getMatchingEmailAddressesForSharing(QStringLiteral("x")));
    EXPECT_EQ(api->searchSession(), QStringLiteral("search-2"));

    const std::vector<Json> bodies = pro->bodiesOf(QStringLiteral("get-matching-email-addresses-for-sharing"));
    ASSERT_EQ(bodies.size(), 3u);
    EXPECT_TRUE(bodies[0].at("searchSession").is_null());
    EXPECT_EQ(bodies[1].at("searchSession"), proText(granted));
    // The third request still carries the old session: search-2 arrives only in the answer to it,
    // and would first be sent with a fourth search.
    EXPECT_EQ(bodies[2].at("searchSession"), proText(granted));

    // Locking the vault ends the search session.
    wait(api->disconnect());
    EXPECT_FALSE(api->searchSession());
}

TEST_F(ProSharedVaultTest, aSearchAnsweredAfterTheVaultIsLockedLeavesNoSessionBehind) {
    unlock();
    // The delay keeps the answer on its way while the vault is being locked.
    pro->reply(QStringLiteral("get-matching-email-addresses-for-sharing"),
               FakeReply::json(200, Json{{"searchSession", "search-late"}, {"emails", Json::array()}})
                   .after(std::chrono::milliseconds(1500)));
    // The task is kept and not awaited: a QCoro task starts running when called, so the search is
    // already under way when disconnect() begins.
    QCoro::Task<std::vector<QString>> searching = api->getMatchingEmailAddressesForSharing(QStringLiteral("a"));
    wait(api->disconnect());
    // The search still completes with its empty list and raises nothing, although the vault was
    // locked in the meantime. The task is moved because it cannot be copied.
    EXPECT_TRUE(wait(std::move(searching)).empty());
    // The session search-late came in after the lock had cleared the state; storing it would carry
    // a session over into the next unlock.
    EXPECT_FALSE(api->searchSession());
}

TEST_F(ProSharedVaultTest, aFailedSearchKeepsTheSessionHeld) {
    unlock();
    pro->reply(QStringLiteral("get-matching-email-addresses-for-sharing"),
               FakeReply::json(200, Json{{"searchSession", "search-1"}, {"emails", Json::array()}}));
    wait(api->getMatchingEmailAddressesForSharing(QStringLiteral("a")));
    // A good status without a body makes the search fail after a session is already held.
    pro->reply(QStringLiteral("get-matching-email-addresses-for-sharing"), FakeReply::status(200));
    EXPECT_EQ(proapitest::outcomeOf(api->getMatchingEmailAddressesForSharing(QStringLiteral("b"))),
              "UnexpectedApiResult");
    // The failed search neither cleared nor replaced the session, so the next search can continue
    // with it.
    EXPECT_EQ(api->searchSession(), QStringLiteral("search-1"));
}

TEST_F(ProSharedVaultTest, theUploadAnswerIsLoggedCutAndMaskedBeforeItIsRead) {
    unlock();
    const QString leaked = QStringLiteral("leaked-session-5c1e");
    // Long enough to push the answer well past the 500 characters that are kept in the log.
    const std::string padding(800, 'p');
    // The status is 200, yet the call must still report outdated data: the error text in the body
    // decides, not the status.
    pro->reply(QStringLiteral("update-shared-vault-data"),
               FakeReply::json(200, Json{{"deviceSession", proText(leaked)}, {"error", "outdated"}, {"padding", padding}}));
    m_reporter->logs.clear();
    EXPECT_EQ(proapitest::outcomeOf(api->updateSharedVaultData(details(), QStringLiteral("t0"), QStringLiteral("d"), 12,
                                                               VaultStats{})),
              "OutdatedDataException");
    ASSERT_EQ(uploadLogLines().size(), 1);
    const QString line = uploadLogLines()[0];
    const QString prefix = QStringLiteral("updateSharedVaultData response: ");
    // The session value is replaced by three stars while the rest of the text keeps its form, so
    // the error stays readable in the log.
    EXPECT_TRUE(line.startsWith(prefix + QStringLiteral(R"({"deviceSession":"***","error":"outdated")"))) << line.toStdString();
    // Exactly 500 characters follow the prefix, which fixes the order as mask first, then cut. The
    // secret has 19 characters and its mask 3, so cutting first would leave 500 - 16 = 484.
    EXPECT_EQ(line.size(), prefix.size() + 500);

    // An unusable answer is logged too, then refused without quoting the secret.
    pro->reply(QStringLiteral("update-shared-vault-data"), FakeReply::json(200, Json{{"deviceSession", proText(leaked)}}));
    // The exception itself is kept here, not just its name, because its text has to be examined.
    const std::exception_ptr failure = failureOf(api->updateSharedVaultData(details(), QStringLiteral("t0"),
                                                                            QStringLiteral("d"), 12, VaultStats{}));
    EXPECT_FALSE(httplayertest::textOfFailure<UnexpectedApiResult>(failure).contains(leaked));
    // One line for each of the two uploads since the log was cleared, so logging happens even when
    // the answer is then refused.
    EXPECT_EQ(uploadLogLines().size(), 2);
}

}  // namespace
