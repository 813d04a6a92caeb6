// Enrolling Pro vaults against the fake Pro server: the server's answers, the
// vault list and key files written (and when), e-mail codes, revoked devices,
// set-up links.

#include "business_logic/stories/pro_setup/ProSetupTestFixture.h"

#include "business_logic/business_state/vault_values/InitialProVault.h"
#include "business_logic/platform_and_web_services/app_version/AppVersion.h"
#include "business_logic/platform_and_web_services/platform/DeviceInformation.h"
#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/PreferencePersistors.h"
#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/SimpleStorage.h"
#include "business_logic/services/foundation/StateError.h"

#include "support/CrashChild.h"
#include "support/FakeProBodies.h"

#include <QCoreApplication>

#include <QUrl>
#include <QUuid>

#include <stdexcept>
#include <vector>

using namespace prosetuptest;
using testsupport::FakeReply;

namespace {

// Submits addresses to the set-up story and records its callbacks, in order, in the fixture's
// trail. The result is then compared across the requests the fake server received, the vault list
// on disk and in memory, and the key files, which are tied together by the vault index. A second
// fixture makes the server remember devices and can kill an enrolling process in the middle of a
// request, to check that a retry keeps the same device id and key. The last tests cover e-mail
// codes, revocation, resending and set-up links.
const QString kDeviceAccess = QStringLiteral("request-device-access");

class ProSetupStoryTest : public ProSetupTest {
protected:
    QString serverUrl() const { return pro->serverUrl(); }
    // The form in which a vault keeps the server: an address typed without an organisation gets
    // "/1" added.
    QString storedUrl() const { return pro->serverUrl() + QStringLiteral("/1"); }

    // Reads the pair back through its persistor. Tests that dereference the result at once rely on
    // an enrolment having written that index before.
    std::optional<Base64KeyPair> authenticationKeyPair(int64_t index) {
        return wait(ProDeviceAuthenticationKeyPairPersistor::get(index));
    }
    std::optional<Base64KeyPair> passwordBackupKeyPair(int64_t index) {
        return wait(ProDevicePasswordBackupKeyPairPersistor::get(index));
    }
    // Either file is enough for true. A false result therefore proves that both are absent, while
    // a true one proves only that at least one is there.
    bool hasKeyFiles(int64_t index) const {
        return exists(ProDeviceAuthenticationKeyPairPersistor::fileName(index)) ||
               exists(ProDevicePasswordBackupKeyPairPersistor::fileName(index));
    }

    // createProVaultWithEmailSubStory with recording callbacks.
    void enrol(const QString& email, const QString& server, std::optional<QString> openidSession = std::nullopt) {
        // Calls the sub-story directly, not through submit, so a single sign-on session can be
        // passed. The loader entries seen after a submit do not appear in the trail here.
        wait(ProSetupStory::createProVaultWithEmailSubStory(
            setupConfig(), email, server, std::move(openidSession),
            [this](DeviceAccessRequestResult result, int64_t index) {
                trail << QStringLiteral("created %1 %2").arg(toString(result)).arg(index);
            },
            recordIndex("alreadyExists")));
    }
};

TEST_F(ProSetupStoryTest, theServersAnswerDecidesWhatTheScreenDoesNext) {
    struct Row {
        const char* status;
        const char* email;
        const char* expected;
    };
    // Each row needs an address of its own: a repeated one would be found already enrolled and the
    // server's new status would never be asked for. The indexes 1, 2 and 3 follow from that.
    const std::vector<Row> rows = {
        {"AUTHORIZED", "one@company.example", "vaultReady 1"},
        {"MAIL_SENT", "two@company.example", "emailConfirmationNeeded 2"},
        {"PENDING", "three@company.example", "emailConfirmationNeeded 3"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.status);
        trail.clear();
        pro->state().deviceAccessStatus = QString::fromUtf8(row.status);
        submit(QString::fromUtf8(row.email), serverUrl());
        // The order is part of the check: the loader is hidden before the screen is told what to
        // do next.
        EXPECT_EQ(trail, (QStringList{"loader shown", "loader hidden", QString::fromUtf8(row.expected)}));
    }
    EXPECT_EQ(m_reporter->logs.count(QStringLiteral("ProSetupStory.proSetupSubmitEmail")), 3);
    EXPECT_TRUE(m_reporter->reports.empty());
    EXPECT_EQ(vaultListOrchestrator().value()->size(), 3u);
    // Three vaults took the indexes 1 to 3, so the next one to hand out is 4.
    EXPECT_EQ(vaultListOrchestrator().rawVaultList().nextVaultIndex, 4);
}

TEST_F(ProSetupStoryTest, aNewVaultIsStoredWithItsServerNormalisedAndKeysTheServerReceived) {
    pro->state().deviceAccessStatus = QStringLiteral("MAIL_SENT");
    // Mixed letter case, spaces around the address and a trailing slash are all cleaned up before
    // anything is sent or stored.
    submit(QStringLiteral("Alice@Company.EXAMPLE"), QStringLiteral("  ") + serverUrl() + QStringLiteral("/ "));
    ASSERT_EQ(trail.back(), QStringLiteral("emailConfirmationNeeded 1"));

    // Sent to the default organisation, with the new signing key and no session.
    const std::vector<testsupport::RecordedRequest> requests = pro->requestsTo(kDeviceAccess);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].basePath, QStringLiteral("/1"));
    const Json body = requests[0].json();
    // The whole key list is compared, so an additional field fails the test, including an
    // openidSession sent when there is no session.
    EXPECT_EQ(requests[0].jsonKeys(),
              (QStringList{"userEmail", "deviceId", "deviceName", "deviceType", "osFamily", "osNameAndVersion",
                           "installType", "appVersion", "devicePublicKey"}));
    EXPECT_EQ(body["userEmail"], "alice@company.example");
    EXPECT_EQ(body["deviceName"], "alice-laptop");
    EXPECT_EQ(body["osNameAndVersion"], "Debian GNU/Linux 12");

    const std::vector<ProVaultPublicDescription> stored = storedProVaults();
    ASSERT_EQ(stored.size(), 1u);
    const ProVaultPublicDescription& vault = stored[0];
    EXPECT_EQ(vault.index(), 1);
    EXPECT_EQ(vault.email(), QStringLiteral("alice@company.example"));
    EXPECT_EQ(vault.serverUrl(), storedUrl());
    EXPECT_EQ(vault.config(), setupConfig());
    EXPECT_EQ(QUuid::fromString(vault.deviceId()).version(), QUuid::Random);
    // The id sent and the id stored must be the same, since later requests name the device by the
    // stored one.
    EXPECT_EQ(QString::fromStdString(body["deviceId"].get<std::string>()), vault.deviceId());
    EXPECT_EQ(vault.deviceMetadata(),
              (ProVaultDeviceMetadata{QStringLiteral("alice-laptop"), QStringLiteral("Debian GNU/Linux 12"),
                                      cachedAppVersion(), InstallType::store}));
    // Read through the persistor rather than from the orchestrator, to show that the advanced
    // index was written along with the vault.
    EXPECT_EQ(wait(RawVaultListPersistor::read()).nextVaultIndex, 2);

    // The in-memory list, the orchestrator (locked, at the stored address) and the files.
    EXPECT_EQ(vaultListOrchestrator().rawVaultList().proVaultList, stored);
    ASSERT_NE(proVault(1), nullptr);
    EXPECT_EQ(proVault(1)->description(), vault);
    // Enrolment alone does not unlock the vault; it only creates the orchestrator for it.
    EXPECT_FALSE(proVault(1)->unlockedState());
    const std::optional<Base64KeyPair> signing = authenticationKeyPair(1);
    const std::optional<Base64KeyPair> backup = passwordBackupKeyPair(1);
    ASSERT_TRUE(signing && backup);
    // The server must hold the public half of the stored signing pair, or the challenge signed at
    // validation could not be verified.
    EXPECT_EQ(QString::fromStdString(body["devicePublicKey"].get<std::string>()), signing->publicKey);
    EXPECT_EQ(QByteArray::fromBase64(signing->privateKey.toLatin1()).size(), 64);  // Ed25519 secret key
    EXPECT_EQ(QByteArray::fromBase64(backup->privateKey.toLatin1()).size(), 32);   // box secret key
    EXPECT_NE(backup->publicKey, signing->publicKey);
    // Mode 0600 lets only the owner read and write the private keys; both files need it.
    EXPECT_EQ(localfilestest::modeOf(pathOf(ProDeviceAuthenticationKeyPairPersistor::fileName(1))), 0600);
    EXPECT_EQ(localfilestest::modeOf(pathOf(ProDevicePasswordBackupKeyPairPersistor::fileName(1))), 0600);
    EXPECT_EQ(ProSetupStory::getProSetupUrl(1), storedUrl());
    // An index without a vault throws StateError instead of giving an empty address that a caller
    // could go on to use.
    EXPECT_THROW((void)ProSetupStory::getProSetupUrl(7), StateError);
}

TEST_F(ProSetupStoryTest, theSameAddressOnTheSameServerIsEnrolledOnce) {
    pro->state().deviceAccessStatus = QStringLiteral("MAIL_SENT");
    submit(QStringLiteral("alice@company.example"), serverUrl());
    trail.clear();
    // Another letter case, the server written with "/1" and a trailing "/": the same vault.
    submit(QStringLiteral("ALICE@company.example"), storedUrl() + u'/');
    // The fake would still answer MAIL_SENT, so "vaultReady 1" can only come from the stored
    // vault. The request count staying at 1 confirms it.
    EXPECT_EQ(trail, (QStringList{"loader shown", "loader hidden", "vaultReady 1"}));
    EXPECT_EQ(pro->countOf(kDeviceAccess), 1u);
    EXPECT_EQ(storedProVaults().size(), 1u);
    // The repeated submit must not use up an index: no key files appear under 2, and 2 is still
    // the next one to hand out.
    EXPECT_FALSE(hasKeyFiles(2));
    EXPECT_EQ(vaultListOrchestrator().rawVaultList().nextVaultIndex, 2);

    // With a single sign-on session, the access is asked again for the stored device key.
    trail.clear();
    // A session makes the story ask the server even though the vault exists. It then ends in the
    // alreadyExists callback, not in the one for a created vault.
    enrol(QStringLiteral("Alice@company.example"), serverUrl(), QStringLiteral("sso-session-1"));
    EXPECT_EQ(trail, QStringList{"alreadyExists 1"});
    const std::vector<Json> bodies = pro->bodiesOf(kDeviceAccess);
    ASSERT_EQ(bodies.size(), 2u);
    // The stored key is sent again. A fresh one would leave the server with a key that does not
    // match the vault's file.
    EXPECT_EQ(QString::fromStdString(bodies[1]["devicePublicKey"].get<std::string>()), authenticationKeyPair(1)->publicKey);
    EXPECT_EQ(bodies[1]["openidSession"], "sso-session-1");
    EXPECT_EQ(bodies[1]["deviceId"], bodies[0]["deviceId"]);
    EXPECT_EQ(storedProVaults().size(), 1u);
    // The session is a credential, so neither logs nor reports may contain it.
    EXPECT_FALSE(anyLogOrReportHolds(QStringLiteral("sso-session-1")));
}

// Bob's address is submitted with "/1" and Alice's without. Both lead to the same stored server,
// which is what makes them share a device id; the second fake server has another address and so
// gets another id.
TEST_F(ProSetupStoryTest, addressesOnOneServerShareTheDeviceIdAndOtherServersDoNot) {
    testsupport::FakeProServer other(testsupport::FakeProAccount{});
    other.http().setBasePath(QStringLiteral("/1"));
    submit(QStringLiteral("alice@company.example"), serverUrl());
    submit(QStringLiteral("bob@company.example"), storedUrl());
    submit(QStringLiteral("alice@company.example"), other.serverUrl());
    const std::vector<ProVaultPublicDescription> stored = storedProVaults();
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[1].email(), QStringLiteral("bob@company.example"));
    EXPECT_EQ(stored[1].deviceId(), stored[0].deviceId());
    EXPECT_NE(stored[2].deviceId(), stored[0].deviceId());
    EXPECT_EQ(other.countOf(kDeviceAccess), 1u);
    // Each vault has keys of its own.
    EXPECT_NE(authenticationKeyPair(1)->publicKey, authenticationKeyPair(2)->publicKey);
}

TEST_F(ProSetupStoryTest, aRefusedOrFailedRequestLeavesNothingBehind) {
    struct Row {
        const char* name;
        FakeReply reply;
        const char* expected;
    };
    // All rows use the same address, so a vault left behind by one row would change the outcome of
    // the next. The "LATER" row is a successful HTTP answer, yet an unknown status has to fail
    // like a refusal.
    const std::vector<Row> rows = {
        {"address not allowed", FakeReply::json(403, Json{{"error", "email_address_not_allowed"}}),
         "error UnauthorizedEmailAddressException"},
        {"user deactivated", FakeReply::json(403, Json{{"error", "user_deactivated"}}), "error UserDeactivatedException"},
        {"status outside the three", FakeReply::json(200, Json{{"authorizationStatus", "LATER"}}),
         "error UnexpectedApiResult"},
        {"not found", FakeReply::status(404), "error ProServerNotFoundException"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        trail.clear();
        m_reporter->reports.clear();
        pro->reply(kDeviceAccess, row.reply);
        submit(QStringLiteral("alice@company.example"), serverUrl());
        EXPECT_EQ(trail, (QStringList{"loader shown", "loader hidden", QString::fromUtf8(row.expected)}));
        EXPECT_EQ(reportsUnder(QStringLiteral("proSetupSubmitEmail")), 1u);
        // The list on disk, the raw list in memory and the orchestrators are checked separately,
        // since a failure between two of these steps could leave just one of them filled.
        EXPECT_TRUE(storedProVaults().empty());
        EXPECT_TRUE(vaultListOrchestrator().rawVaultList().proVaultList.empty());
        EXPECT_TRUE(vaultListOrchestrator().proVaultOrchestrators.empty());
        // The keys made for the request have to go as well once it has been refused.
        EXPECT_FALSE(hasKeyFiles(1));
    }
}

// The server lists the machine once per identity it was sent (a new device
// id, a new entry), as the user's list of authorised devices shows it.
class ProSetupIdentityTest : public ProSetupStoryTest {
protected:
    void SetUp() override {
        // The base set-up runs first, because the handler below is installed on the server object
        // it provides.
        ProSetupStoryTest::SetUp();
        pro->handle(kDeviceAccess, [this](const Json& body, testsupport::FakeProServerState& s) {
            // Lists a device only if its id is new, so the length of the list shows how many
            // identities this machine has used.
            const std::string deviceId = body.at("deviceId").get<std::string>();
            const bool known = std::any_of(s.devices.begin(), s.devices.end(),
                                           [&deviceId](const Json& d) { return d.at("deviceId") == deviceId; });
            if (!known) s.devices.push_back(Json{{"deviceId", deviceId}, {"deviceName", body.at("deviceName")}});
            // The account takes the key from the latest request, so the later validation passes
            // only if the client signs with the key it sent last.
            s.account.devicePublicKey = QString::fromStdString(body.at("devicePublicKey").get<std::string>());
            s.account.deviceId = QString::fromStdString(deviceId);
            // The kill comes after the device and key are recorded and before the answer is
            // returned. Any earlier and the server would know nothing of the request; any later
            // and the client might already have its answer.
            if (killOnRequest) killOnRequest->kill();
            return testsupport::fakepro::ok(Json{{"authorizationStatus", "MAIL_SENT"}});
        });
    }

    // The program's start: its settings and vault list read anew from disk.
    void restart() {
        // The cached settings and the orchestrator's state are dropped before the list is read.
        // Otherwise values from before the simulated restart could hide what is really on disk.
        SimpleStorage::forgetCachedMap();
        vaultListOrchestrator().resetForTests();
        vaultListOrchestrator().setRawVaultList(wait(RawVaultListPersistor::read()));
        vaultListOrchestrator().recomputeState();
    }

    // What the requests carried: device id and key, in order.
    std::vector<std::pair<Json, Json>> identitiesSent() const {
        // Positions match the order of arrival, so tests can compare a retry with the attempt
        // before it by index.
        std::vector<std::pair<Json, Json>> sent;
        for (const Json& body : pro->bodiesOf(kDeviceAccess)) sent.emplace_back(body.at("deviceId"), body.at("devicePublicKey"));
        return sent;
    }

    // Not owned, and null when no kill is wanted. It points to an object local to a test, so that
    // test must clear it before the object goes away.
    testsupport::CrashChild* killOnRequest = nullptr;
};

// Killed once the server took the request, before its answer: the next
// attempt sends the same device id and key, the vault is listed with them, and
// the server lists the machine once.
TEST_F(ProSetupIdentityTest, aKillAfterTheServerTookTheRequestIsAskedAgainWithTheSameIdentity) {
    // The child gets this process's data directory, application name and server address, so that
    // what it writes before dying can be read here afterwards.
    testsupport::CrashChild child(QStringLiteral(TESSARYN_CRASH_CHILD_ENGINE), qEnvironmentVariable("XDG_DATA_HOME"),
                                  QCoreApplication::applicationName(), serverUrl(), QStringLiteral("pro-enrol"),
                                  {kAliceEmail});
    // Set before the child starts, since its request may arrive as soon as it runs.
    killOnRequest = &child;
    child.start();
    child.waitForExit();
    // Cleared before this process submits for itself, so that the handler no longer tries to kill
    // a child that has already exited.
    killOnRequest = nullptr;
    ASSERT_TRUE(child.crashed()) << child.otherOutput().join(u'\n').toStdString();
    // Exactly one request must have arrived. With none, the child died too early and the rest of
    // the test would prove nothing about a lost answer.
    ASSERT_EQ(pro->countOf(kDeviceAccess), 1u);
    EXPECT_TRUE(storedProVaults().empty());

    // The child wrote to disk behind this process's back, so the settings and list held in memory
    // here are out of date.
    restart();
    submit(QStringLiteral("Alice@company.example"), serverUrl());
    EXPECT_EQ(trail.back(), QStringLiteral("emailConfirmationNeeded 1"));
    const std::vector<std::pair<Json, Json>> sent = identitiesSent();
    ASSERT_EQ(sent.size(), 2u);
    // Compares device id and public key together; a retry that kept only one of them would fail.
    EXPECT_EQ(sent[1], sent[0]);
    EXPECT_EQ(pro->state().devices.size(), 1u);
    const std::vector<ProVaultPublicDescription> stored = storedProVaults();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].index(), 1);
    EXPECT_EQ(stored[0].deviceId().toStdString(), sent[0].first.get<std::string>());
    EXPECT_EQ(authenticationKeyPair(1)->publicKey.toStdString(), sent[0].second.get<std::string>());
    // The record of the unanswered request must be gone once the vault is listed, as the list and
    // the key files now hold the identity.
    EXPECT_TRUE(wait(UnansweredProDeviceAccessPersistor::get()).empty());

    // The e-mailed code validates the device with the key the server holds.
    trail.clear();
    // Goes one step beyond comparing public keys: the validation succeeds only if the private key
    // that survived the kill belongs to the key the server recorded.
    wait(ProSetupStory::onValidateEmail(pro->state().deviceValidationCode, 1, recordSuccess(), recordError("revoked"),
                                        recordError(), recordUnexpected()));
    EXPECT_EQ(trail, (QStringList{"loader shown", "loader hidden", "success"}));
    EXPECT_TRUE(pro->state().deviceValidated);
    EXPECT_FALSE(hasKeyFiles(2));
}

// An answer lost (the connection gone, a server error) keeps the identity and
// lists nothing; the next attempt sends it again. A refusal keeps nothing, and
// the attempt after it starts afresh.
TEST_F(ProSetupIdentityTest, anAnswerLostKeepsTheIdentityForTheNextAttempt) {
    struct Row {
        const char* name;
        FakeReply reply;
        int times;
        const char* email;
        const char* expected;
    };
    const std::vector<Row> rows = {
        {"connection dropped", FakeReply::dropConnection(), 1, "alice@company.example", "unexpectedError"},
        {"server error", FakeReply::json(500, Json{{"error", "boom"}}), 1, "bob@company.example",
         "error ServerInternalErrorException"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        trail.clear();
        // Also the position of this row's first request in identitiesSent(). Row one starts at 0
        // and ends with two requests, so sent[1] is compared with sent[0]; row two starts at 2 and
        // compares sent[3] with sent[2].
        const std::size_t before = pro->countOf(kDeviceAccess);
        const std::size_t listedBefore = storedProVaults().size();
        // With afterEffect the handler runs first and only its answer is replaced, so the server
        // has recorded the device while the client sees a failure.
        pro->http().injectFault("POST", testsupport::FakeProServer::pathOf(kDeviceAccess), row.reply,
                                testsupport::FaultTiming::afterEffect, row.times);
        submit(QString::fromUtf8(row.email), serverUrl());
        EXPECT_EQ(trail.back(), QString::fromUtf8(row.expected));
        EXPECT_EQ(storedProVaults().size(), listedBefore);

        submit(QString::fromUtf8(row.email), serverUrl());
        // Only the start is compared, because the index at the end differs from row to row.
        EXPECT_TRUE(trail.back().startsWith(u"emailConfirmationNeeded"));
        const std::vector<std::pair<Json, Json>> sent = identitiesSent();
        ASSERT_EQ(sent.size(), before + static_cast<std::size_t>(row.times) + 1);
        EXPECT_EQ(sent.back(), sent[before]);
        ASSERT_EQ(storedProVaults().size(), listedBefore + 1);
        EXPECT_EQ(storedProVaults().back().deviceId().toStdString(), sent[before].first.get<std::string>());
    }
    // One machine, one device id on that server.
    EXPECT_EQ(pro->state().devices.size(), 1u);

    // Refused: nothing kept, the next attempt makes a new key.
    trail.clear();
    pro->reply(kDeviceAccess, FakeReply::json(403, Json{{"error", "os_not_allowed"}}));
    submit(QStringLiteral("carol@company.example"), serverUrl());
    EXPECT_EQ(trail.back(), QStringLiteral("error UnauthorizedOSException"));
    // Two vaults are listed by now, so 3 is the index the refused enrolment would have used.
    EXPECT_FALSE(hasKeyFiles(3));
    EXPECT_TRUE(wait(UnansweredProDeviceAccessPersistor::get()).empty());
}

TEST_F(ProSetupStoryTest, anAddressThatIsNoServerOrNotHttpsSendsNothing) {
    struct Row {
        const char* address;
        const char* reported;
    };
    // The first three rows are not usable addresses, the last of them for want of a scheme. The
    // fourth is well formed and refused only for plain http to another machine, hence its
    // different message.
    const std::vector<Row> rows = {
        {"https://exa mple.com", "Not a valid server url"},
        {"", "Not a valid server url"},
        {"pro.company.example", "Not a valid server url"},
        {"http://pro.company.example", "Only https addresses are accepted (plain http only for this machine)."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.address);
        trail.clear();
        m_reporter->reports.clear();
        submit(QStringLiteral("alice@company.example"), QString::fromUtf8(row.address));
        EXPECT_EQ(trail, (QStringList{"loader shown", "loader hidden", "unexpectedError"}));
        ASSERT_EQ(reportsUnder(QStringLiteral("proSetupSubmitEmail")), 1u);
        // The screen gets the same unexpectedError for each row, so the reported message is the
        // only thing that tells the two causes apart.
        EXPECT_EQ(m_reporter->reports.front().message, QString::fromUtf8(row.reported));
        EXPECT_TRUE(storedProVaults().empty());
        EXPECT_FALSE(hasKeyFiles(1));
    }
    // Checked once after all rows: the address is refused before a connection is tried.
    EXPECT_EQ(pro->http().requestCount(), 0u);
}

// The vault list cannot be written once the server answered: the key files
// stay, their index is not handed out to another vault, and the next
// enrolment of that address takes the vault up under its own index with the
// identity the server already holds.
TEST_F(ProSetupStoryTest, anInterruptedEnrolmentIsTakenUpUnderItsOwnIndexWhichNoOtherVaultTakes) {
    // Replaces the function that writes the list, so the failure comes after the server has
    // answered and the keys are stored. The second function is left empty.
    vaultListOrchestrator().setFileFunctionsForTests(
        [](PersistableVaultList) -> QCoro::Task<> { throw std::runtime_error("disk full"); }, {});
    submit(QStringLiteral("alice@company.example"), serverUrl());
    EXPECT_EQ(trail.back(), QStringLiteral("unexpectedError"));
    // The keys must survive this failure, unlike a refusal, because the server has already
    // accepted the public one.
    EXPECT_TRUE(hasKeyFiles(1));
    EXPECT_TRUE(vaultListOrchestrator().rawVaultList().proVaultList.empty());
    EXPECT_EQ(proVault(1), nullptr);

    // Empty functions bring the normal file access back, so the next enrolments can be written.
    vaultListOrchestrator().setFileFunctionsForTests({}, {});
    // Bob goes first on purpose: if index 1 counted as free because no vault is listed under it,
    // he would take it and Alice's keys with it.
    submit(QStringLiteral("bob@company.example"), serverUrl());
    EXPECT_EQ(trail.back(), QStringLiteral("emailConfirmationNeeded 2"));
    submit(QStringLiteral("alice@company.example"), serverUrl());
    EXPECT_EQ(trail.back(), QStringLiteral("emailConfirmationNeeded 1"));
    const std::vector<ProVaultPublicDescription> stored = storedProVaults();
    ASSERT_EQ(stored.size(), 2u);
    // The list is in the order vaults were added, not by index: Bob's vault 2 comes first and
    // Alice's vault 1 second.
    EXPECT_EQ(stored[1].index(), 1);
    EXPECT_EQ(stored[1].email(), QStringLiteral("alice@company.example"));
    const std::vector<Json> bodies = pro->bodiesOf(kDeviceAccess);
    ASSERT_EQ(bodies.size(), 3u);
    // The requests came from Alice, Bob and Alice again. Her two share a key, and all three share
    // the device id because they went to one server.
    EXPECT_EQ(bodies[2]["devicePublicKey"], bodies[0]["devicePublicKey"]);
    EXPECT_EQ(bodies[2]["deviceId"], bodies[0]["deviceId"]);
    EXPECT_EQ(bodies[1]["deviceId"], bodies[0]["deviceId"]);
    EXPECT_EQ(vaultListOrchestrator().rawVaultList().nextVaultIndex, 3);
}

TEST_F(ProSetupStoryTest, enrolmentsStartedTogetherTakeTheirOwnIndexes) {
    // The delay holds the first answer back, so the other two enrolments start while it is still
    // on its way.
    pro->http().injectFault("POST", testsupport::FakeProServer::pathOf(kDeviceAccess),
                            FakeReply::json(200, Json{{"authorizationStatus", "AUTHORIZED"}}).after(std::chrono::milliseconds(50)));
    std::vector<QCoro::Task<>> running;
    // A QCoro task begins to run when it is called, not when it is awaited, so all three are under
    // way before the loop below waits for the first.
    running.push_back(ProSetupStory::createProVaultWithEmailSubStory(
        setupConfig(), QStringLiteral("alice@company.example"), serverUrl(), std::nullopt,
        [this](DeviceAccessRequestResult, int64_t index) { trail << QStringLiteral("alice %1").arg(index); }, {}));
    // The same address as the first task, with only the alreadyExists callback set. It has to wait
    // for the first enrolment and then find its vault; if it created one of its own, its entry
    // would be missing from the trail.
    running.push_back(ProSetupStory::createProVaultWithEmailSubStory(
        setupConfig(), QStringLiteral("alice@company.example"), serverUrl(), std::nullopt, {},
        [this](int64_t index) { trail << QStringLiteral("alice again %1").arg(index); }));
    running.push_back(ProSetupStory::createProVaultWithEmailSubStory(
        setupConfig(), QStringLiteral("bob@company.example"), serverUrl(), std::nullopt,
        [this](DeviceAccessRequestResult, int64_t index) { trail << QStringLiteral("bob %1").arg(index); }, {}));
    for (QCoro::Task<>& task : running) wait(std::move(task));
    EXPECT_EQ(trail, (QStringList{"alice 1", "alice again 1", "bob 2"}));
    EXPECT_EQ(storedProVaults().size(), 2u);
    // Three enrolments and two requests: the repeated address never reached the server.
    EXPECT_EQ(pro->countOf(kDeviceAccess), 2u);
    EXPECT_NE(authenticationKeyPair(1)->publicKey, authenticationKeyPair(2)->publicKey);
}

TEST_F(ProSetupStoryTest, theEmailCodeIsCheckedAndTheVaultOpenedFirstOnceAccepted) {
    submit(QStringLiteral("alice@company.example"), serverUrl());
    ASSERT_EQ(trail.back(), QStringLiteral("emailConfirmationNeeded 1"));
    // Clears the trail first, so each comparison sees the entries of a single attempt.
    const auto validate = [this](const QString& code) {
        trail.clear();
        wait(ProSetupStory::onValidateEmail(code, 1, recordSuccess(), recordError("revoked"), recordError(),
                                            recordUnexpected()));
    };

    validate(QStringLiteral("000000"));
    EXPECT_EQ(trail, (QStringList{"loader shown", "loader hidden", "error WrongValidationCodeException"}));
    // The right code is sent this time, so the refusal can only be due to the expiry.
    pro->state().deviceValidationCodeExpired = true;
    validate(pro->state().deviceValidationCode);
    EXPECT_EQ(trail, (QStringList{"loader shown", "loader hidden", "error ExpiredCodeException"}));
    EXPECT_EQ(reportsUnder(QStringLiteral("onValidateEmail")), 2u);

    pro->state().deviceValidationCodeExpired = false;
    // The counter is shared by the whole process and may have been raised earlier, so the test
    // compares the difference and not a fixed value.
    const int64_t countBefore = initialProVaultIndexCounterNotifier().value();
    validate(pro->state().deviceValidationCode);
    EXPECT_EQ(trail, (QStringList{"loader shown", "loader hidden", "success"}));
    EXPECT_TRUE(pro->state().deviceValidated);  // the challenge was signed with the stored key
    EXPECT_EQ(initialProVaultIndexNotifier().value(), 1);
    EXPECT_EQ(initialProVaultIndexCounterNotifier().value(), countBefore + 1);
    EXPECT_EQ(m_reporter->logs.count(QStringLiteral("ProSetupStory.onValidateEmail")), 3);
    // Covers the failed attempts too: the code may not show up in the reports they caused.
    EXPECT_FALSE(anyLogOrReportHolds(pro->state().deviceValidationCode));

    // No such vault: unexpected.
    trail.clear();
    wait(ProSetupStory::onValidateEmail(QStringLiteral("1"), 9, recordSuccess(), recordError("revoked"), recordError(),
                                        recordUnexpected()));
    EXPECT_EQ(trail, (QStringList{"loader shown", "loader hidden", "unexpectedError"}));
}

TEST_F(ProSetupStoryTest, aDeviceRevokedAtValidationIsRemovedAfterTheScreenIsTold) {
    submit(QStringLiteral("alice@company.example"), serverUrl());
    const QString deviceId = storedProVaults().at(0).deviceId();
    // The server now treats this device as revoked, although the vault and its keys still exist
    // locally.
    pro->state().revokedDevices = {deviceId};
    trail.clear();
    // The trail shows "revoked" before "loader hidden", the reverse of the other outcomes. The
    // vault is removed after the callback, so the screen can still look it up while it handles the
    // news.
    wait(ProSetupStory::onValidateEmail(
        pro->state().deviceValidationCode, 1, recordSuccess(),
        [this](std::exception_ptr error) {
            trail << QStringLiteral("revoked ") + QString::fromStdString(proapitest::errorClassName(error));
            // The screen is told while the vault is still there.
            EXPECT_NE(proVault(1), nullptr);
        },
        recordError(), recordUnexpected()));
    EXPECT_EQ(trail, (QStringList{"loader shown", "revoked ProDeviceRevokedException", "loader hidden"}));
    EXPECT_EQ(proVault(1), nullptr);
    EXPECT_TRUE(storedProVaults().empty());
    EXPECT_FALSE(hasKeyFiles(1));
    // The device revoked itself on the server with its device key.
    ASSERT_EQ(pro->state().revokedDevices.size(), 2u);
    EXPECT_EQ(pro->state().revokedDevices[1], deviceId);
    // A revoked device is an expected outcome with a callback of its own, so it is not reported as
    // an error.
    EXPECT_EQ(reportsUnder(QStringLiteral("onValidateEmail")), 0u);
}

TEST_F(ProSetupStoryTest, resendingTheCodeAsksAgainWithTheStoredKey) {
    submit(QStringLiteral("alice@company.example"), serverUrl());
    trail.clear();
    wait(ProSetupStory::onResendEmail(1, recordSuccess(), recordError(), recordUnexpected()));
    EXPECT_EQ(trail, (QStringList{"loader shown", "loader hidden", "success"}));
    const std::vector<Json> bodies = pro->bodiesOf(kDeviceAccess);
    ASSERT_EQ(bodies.size(), 2u);
    // Resending is a new access request, and the server must see the same device and key, or the
    // e-mailed code would belong to another identity.
    EXPECT_EQ(bodies[1]["devicePublicKey"], bodies[0]["devicePublicKey"]);
    EXPECT_EQ(bodies[1]["deviceId"], bodies[0]["deviceId"]);
    EXPECT_FALSE(bodies[1].contains("openidSession"));
    EXPECT_EQ(m_reporter->logs.count(QStringLiteral("ProSetupStory.onResendEmail")), 1);

    trail.clear();
    pro->reply(kDeviceAccess, FakeReply::json(403, Json{{"error", "user_deactivated"}}));
    wait(ProSetupStory::onResendEmail(1, recordSuccess(), recordError(), recordUnexpected()));
    EXPECT_EQ(trail, (QStringList{"loader shown", "loader hidden", "error UserDeactivatedException"}));
    trail.clear();
    // No vault has index 5, so there is no address or key to ask with, and the call ends as
    // unexpected.
    wait(ProSetupStory::onResendEmail(5, recordSuccess(), recordError(), recordUnexpected()));
    EXPECT_EQ(trail, (QStringList{"loader shown", "loader hidden", "unexpectedError"}));
    // The refusal and the missing vault are reported; the successful resend before them adds
    // nothing.
    EXPECT_EQ(reportsUnder(QStringLiteral("onResendEmail")), 2u);
}

TEST_F(ProSetupStoryTest, setUpLinksReachTheShellOnlyWithAnHttpsServer) {
    QStringList received;
    // The handler refers to a local list, so it has to be replaced before the test ends.
    ProSetupStory::onLinkParseSuccess() = [&received](const QString& url) { received << url; };
    const QString app = DeploymentSettings::fromBuild().webApplicationOrigin;
    struct Row {
        QString link;
        std::optional<QString> handed;
    };
    const std::vector<Row> rows = {
        {QStringLiteral("tessaryn://pro-setup?url=https%3A%2F%2Fpro.company.example%2F42"),
         QStringLiteral("https://pro.company.example/42")},
        {app + QStringLiteral("/pro-setup?url=https%3A%2F%2Fpro.company.example"),
         QStringLiteral("https://pro.company.example")},
        {QStringLiteral("tessaryn://pro-setup?url=http%3A%2F%2F127.0.0.1%3A8080"), QStringLiteral("http://127.0.0.1:8080")},
        {QStringLiteral("tessaryn://pro-setup?url=http%3A%2F%2Fpro.company.example"), std::nullopt},
        {QStringLiteral("tessaryn://pro-setup?url=file%3A%2F%2F%2Fetc%2Fpasswd"), std::nullopt},
        {QStringLiteral("tessaryn://pro-setup?url=not%20an%20address"), std::nullopt},
        {QStringLiteral("tessaryn://pro-setup"), std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.link.toStdString());
        received.clear();
        m_reporter->reports.clear();
        ProSetupStory::handleProSetupLink(QUrl(row.link));
        EXPECT_EQ(received, row.handed ? QStringList{*row.handed} : QStringList{});
        // A link ends in exactly one of two ways: handed over without a report, or refused with
        // one report.
        EXPECT_EQ(reportsUnder(QStringLiteral("handleProSetupLink")), row.handed ? 0u : 1u);
    }
    // This check looks at where the link points, not at the address inside: "url=x" passes here
    // although it could not be used as a server. A longer path such as "/pro-setup/x" does not
    // match.
    EXPECT_TRUE(ProSetupStory::isProSetupLink(QUrl(app + QStringLiteral("/pro-setup?url=x"))));
    EXPECT_FALSE(ProSetupStory::isProSetupLink(QUrl(app + QStringLiteral("/pro-setup/x?url=x"))));

    // No handler set: reported, nothing else.
    ProSetupStory::onLinkParseSuccess() = {};
    m_reporter->reports.clear();
    // Uses the first row's link, which was accepted above, so the report can only be due to the
    // missing handler.
    ProSetupStory::handleProSetupLink(QUrl(rows[0].link));
    EXPECT_EQ(reportsUnder(QStringLiteral("handleProSetupLink")), 1u);
    // A link never contacts a server by itself.
    EXPECT_EQ(pro->http().requestCount(), 0u);
}

}  // namespace
