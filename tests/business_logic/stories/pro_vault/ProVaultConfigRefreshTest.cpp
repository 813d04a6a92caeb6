// The configuration and device metadata refresh of a Pro vault against the
// fake Pro and personal servers, with the real vault list file.

#include "business_logic/stories/pro_vault/ProVaultEngineTestFixture.h"

#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/platform_and_web_services/api/HttpTransportError.h"
#include "business_logic/platform_and_web_services/api/TessarynApi.h"
#include "business_logic/platform_and_web_services/app_version/AppVersion.h"
#include "business_logic/platform_and_web_services/local_filesystem/RawVaultListPersistor.h"
#include "business_logic/platform_and_web_services/platform/DeviceInformation.h"
#include "business_logic/stories/pro_vault/ProVaultConfigRefresh.h"

#include "support/FakePersonalServer.h"
#include "support/FakeProConfigRoutes.h"

using namespace proenginetest;
using testsupport::FakePersonalServer;
using testsupport::FakeProAccount;
using testsupport::FakeProConfigRoutes;
using testsupport::FakeProServer;
using testsupport::FakeProServerRedirections;

namespace {

constexpr int64_t kOtherIndex = 5;

// Two single sign-on providers, each with its own client id.
Json configSsoJson(const char* first, const char* second) {
    const auto provider = [](const char* url) {
        // The client id is what follows the first 20 characters, the length of the scheme, the
        // host idp.example and the slash, so the first provider gets "one". An address shorter
        // than 20 characters would make substr throw.
        return Json{{"openid_configuration_url", url}, {"client_id", std::string(url).substr(20)}};
    };
    return Json::array({provider(first), provider(second)});
}

// The story's own log lines (the HTTP layer logs each request too).
QStringList storyLogs(const QStringList& logs) {
    QStringList own;
    for (const QString& line : logs) {
        if (!line.startsWith(QStringLiteral("POST "))) own << line;
    }
    return own;
}

// Three servers take part: pro is the vault's own, personal is the one asked where a Pro server
// went, and movedServer makes the new address. By default the stored configuration equals the Pro
// server's answer, so each test changes just the part it is about.
class ProVaultConfigRefreshTest : public ProEngineTest {
protected:
    void SetUp() override {
        ProEngineTest::SetUp();
        // The system name comes first here and the device name second, the reverse of
        // ProVaultDeviceMetadata. Fixed names make the sent metadata the same on any machine.
        setDeviceNamesSource([] { return DeviceNames{QStringLiteral("Debian 12"), QStringLiteral("alice-laptop")}; });
        config = std::make_unique<FakeProConfigRoutes>(*pro);
        personal = std::make_unique<FakePersonalServer>();
        moves = std::make_unique<FakeProServerRedirections>(*personal);
        // The redirection lookup finds its client in the registry, so the registered one points at
        // the personal fake.
        ServiceRegistry::instance().registerService<TessarynApi>(
            std::make_shared<TessarynApi>(QStringLiteral("7.3.1"), personal->origin()));

        // The stored configuration: the fake's, with two single sign-on providers.
        storedConfig.bankName = QStringLiteral("Company");
        storedConfig.preventUpdatePopup = false;
        storedConfig.ssoConfigs = std::vector<SSOConfig>{{QStringLiteral("https://idp.example/one"), QStringLiteral("one")},
                                                         {QStringLiteral("https://idp.example/two"), QStringLiteral("two")}};
        engine->setDescription(engine->description().copyWith(storedConfig));
        // The same three values as storedConfig. If they differed, a refresh would rewrite the
        // list and the tests comparing file bytes would fail.
        pro->state().bankConfig = Json{{"bankName", "Company"},
                                       {"preventUpdatePopup", false},
                                       {"ssoConfigs", configSsoJson("https://idp.example/one", "https://idp.example/two")}};

        vaultListOrchestrator().resetForTests();
        PersistableVaultList list = PersistableVaultList::empty();
        list.nextVaultIndex = 6;
        // Taken after setDescription, so the list, its file and the engine start with the same
        // configuration.
        list.proVaultList = {engine->description()};
        vaultListOrchestrator().setRawVaultList(list);
        wait(vaultListOrchestrator().persist());
        vaultListOrchestrator().proVaultOrchestrators[kVaultIndex] = engine;
        vaultListOrchestrator().recomputeState();
    }

    void TearDown() override {
        // The order runs from users to what they use: the list drops its engine, the registry its
        // client, and the routes go before the servers they were built on.
        vaultListOrchestrator().resetForTests();
        ServiceRegistry::instance().unregisterService<TessarynApi>();
        setDeviceNamesSource({});
        moves.reset();
        personal.reset();
        config.reset();
        ProEngineTest::TearDown();
    }

    // A second Pro server (the address a company moved to) answering that bank name.
    std::unique_ptr<FakeProServer> movedServer(const char* bankName) {
        FakeProAccount account = pro->state().account;
        auto server = std::make_unique<FakeProServer>(account);
        server->state().bankConfig = Json{{"bankName", bankName}};
        return server;
    }

    PersistableVaultList storedList() { return wait(RawVaultListPersistor::read()); }

    // The file's modification count is not observable; its bytes are.
    QByteArray listBytes() { return readBytes(QStringLiteral("vaults.json")); }

    QStringList reportContexts() const {
        QStringList contexts;
        for (const auto& r : m_reporter->reports) contexts << r.context;
        return contexts;
    }

    ProVaultConfig storedConfig;
    std::unique_ptr<FakeProConfigRoutes> config;
    std::unique_ptr<FakePersonalServer> personal;
    std::unique_ptr<FakeProServerRedirections> moves;
};

}  // namespace

TEST_F(ProVaultConfigRefreshTest, anUnchangedConfigurationWithProvidersInAnotherOrderWritesNothing) {
    // The stored order is one, two and the answer's is two, one. The comparison has to ignore
    // order, or such an answer would rewrite the file.
    pro->state().bankConfig["ssoConfigs"] = configSsoJson("https://idp.example/two", "https://idp.example/one");
    const QByteArray before = listBytes();
    const ProVaultPublicDescription description = engine->description();

    wait(ProVaultConfigRefresh::subStoryUpdateProVaultConfig(engine));

    EXPECT_EQ(listBytes(), before);
    EXPECT_EQ(engine->description(), description);
    EXPECT_EQ(pro->countOf(QStringLiteral("get-browser-setup-preference")), 1u);
    EXPECT_EQ(personal->countOf(QStringLiteral("get-pro-server-redirection")), 0u);
    EXPECT_TRUE(m_reporter->reports.empty());
    EXPECT_EQ(m_reporter->logs.count(QStringLiteral("subStoryUpdateProVaultConfig")), 1);
}

TEST_F(ProVaultConfigRefreshTest, aChangedConfigurationReachesTheListTheFileAndTheOrchestrator) {
    // The answer has no ssoConfigs, which becomes an empty list, so the two stored providers are
    // removed instead of kept.
    pro->state().bankConfig = Json{{"bankName", "Company Ltd"}, {"preventUpdatePopup", true}};
    wait(ProVaultConfigRefresh::subStoryUpdateProVaultConfig(engine));

    const ProVaultConfig expected{QStringLiteral("Company Ltd"), true, std::vector<SSOConfig>{}};
    EXPECT_EQ(engine->description().config(), expected);
    EXPECT_EQ(engine->description().serverUrl(), pro->serverUrl());
    EXPECT_EQ(storedList().proVaultList.at(0).config(), expected);
    EXPECT_EQ(vaultListOrchestrator().rawVaultList(), storedList());
    EXPECT_EQ(vaultDisplayName(vaultListOrchestrator().value()->at(0)),
              QStringLiteral("Company Ltd - alice@company.example"));
}

TEST_F(ProVaultConfigRefreshTest, aNewAddressMovesTheListEntryTheDescriptionAndTheClient) {
    auto moved = movedServer("Company Moved");
    // The Pro server itself names the new address in its answer. The story then asks that address
    // for its configuration and stores both the address and what it answered.
    config->state().newUrl = moved->serverUrl();

    wait(ProVaultConfigRefresh::subStoryUpdateProVaultConfig(engine));

    EXPECT_EQ(moved->countOf(QStringLiteral("bank-config")), 1u);
    const ProVaultPublicDescription stored = storedList().proVaultList.at(0);
    EXPECT_EQ(stored.serverUrl(), moved->serverUrl());
    EXPECT_EQ(stored.config().bankName, QStringLiteral("Company Moved"));
    EXPECT_EQ(engine->description(), stored);
    // The client has a description of its own, so it is checked apart from the engine's; a client
    // left behind would go on calling the old server.
    EXPECT_EQ(engine->proApi()->description().serverUrl(), moved->serverUrl());
    // The browser-setup preference is then asked of the new address.
    EXPECT_EQ(moved->countOf(QStringLiteral("get-browser-setup-preference")), 1u);
    EXPECT_EQ(pro->countOf(QStringLiteral("get-browser-setup-preference")), 0u);
    EXPECT_TRUE(m_reporter->reports.empty());
}

TEST_F(ProVaultConfigRefreshTest, aServerNamingItsOwnAddressWrittenAnotherWayHasNotMoved) {
    const QString port = QString::number(pro->http().port());
    // The spellings differ from the stored address in the case of the scheme and in one or two
    // trailing slashes, so a plain string comparison would take each for a move.
    for (const QString& own : {QStringLiteral("HTTP://127.0.0.1:") + port + QStringLiteral("/"),
                               QStringLiteral("http://127.0.0.1:") + port + QStringLiteral("//")}) {
        SCOPED_TRACE(own.toStdString());
        config->state().newUrl = own;
        const QByteArray before = listBytes();
        wait(ProVaultConfigRefresh::subStoryUpdateProVaultConfig(engine));
        EXPECT_EQ(listBytes(), before);
        EXPECT_EQ(engine->proApi()->description().serverUrl(), pro->serverUrl());
    }
    // One configuration request per spelling. Following a move asks the new address too, and here
    // that is this same server, so a mistaken move would raise the count above 2.
    EXPECT_EQ(pro->countOf(QStringLiteral("bank-config")), 2u);
    EXPECT_TRUE(m_reporter->reports.empty());
}

TEST_F(ProVaultConfigRefreshTest, anUnreachableServerThatDidNotMoveChangesNothingAndStillFetchesThePreference) {
    config->state().unreachable = true;
    const QByteArray before = listBytes();
    const ProVaultPublicDescription description = engine->description();

    wait(ProVaultConfigRefresh::subStoryUpdateProVaultConfig(engine));

    EXPECT_EQ(listBytes(), before);
    EXPECT_EQ(engine->description(), description);
    // An assertion that stops the test, because the next line reads the first body. The lookup has
    // to send the address the vault holds now.
    ASSERT_EQ(personal->countOf(QStringLiteral("get-pro-server-redirection")), 1u);
    EXPECT_EQ(personal->bodiesOf(QStringLiteral("get-pro-server-redirection")).at(0)["url"],
              pro->serverUrl().toStdString());
    EXPECT_EQ(pro->countOf(QStringLiteral("get-browser-setup-preference")), 1u);
    EXPECT_TRUE(m_reporter->logs.contains(QStringLiteral("subStoryUpdateProVaultConfig checking server migration")));
    EXPECT_EQ(reportContexts(), QStringList{QStringLiteral("subStoryUpdateProVaultConfig")});
}

TEST_F(ProVaultConfigRefreshTest, anUnreachableServerThatTheyMovedIsFollowed) {
    auto moved = movedServer("Company Moved");
    config->state().unreachable = true;
    // Redirections are keyed by the old address as the vault stores it. The new server has its own
    // routes, so the unreachable flag does not touch it.
    moves->redirections[pro->serverUrl()] = moved->serverUrl();

    EXPECT_TRUE(wait(ProVaultConfigRefresh::checkBankRedirection(engine)));
    EXPECT_EQ(storedList().proVaultList.at(0).serverUrl(), moved->serverUrl());
    EXPECT_EQ(engine->description().config().bankName, QStringLiteral("Company Moved"));
    EXPECT_EQ(engine->proApi()->description().serverUrl(), moved->serverUrl());

    // The vault now has the new address and no redirection is known for it, so the same call
    // returns false: the result tells whether the vault moved.
    moves->redirections.clear();
    EXPECT_FALSE(wait(ProVaultConfigRefresh::checkBankRedirection(engine)));
}

TEST_F(ProVaultConfigRefreshTest, aMoveToAnAddressThatIsNotHttpsIsRefusedAndChangesNothing) {
    // Taken once before the three attempts, so the comparisons at the end cover all of them: an
    // address from the Pro server, one from the personal server and one passed in directly.
    const QByteArray before = listBytes();
    const ProVaultPublicDescription description = engine->description();

    config->state().newUrl = QStringLiteral("http://pro.company.example");
    wait(ProVaultConfigRefresh::subStoryUpdateProVaultConfig(engine));

    // Cleared and made unreachable so that the second run has to go through the personal server's
    // redirection.
    config->state().newUrl.reset();
    config->state().unreachable = true;
    moves->redirections[pro->serverUrl()] = QStringLiteral("http://pro.company.example");
    wait(ProVaultConfigRefresh::subStoryUpdateProVaultConfig(engine));

    // Called directly, the method throws to its caller, whereas the story catches the same refusal
    // and reports it. This call therefore adds no report: one from the first run and two from the
    // second make 3.
    EXPECT_THROW(wait(ProVaultConfigRefresh::_applyNewServerUrlInStateAndStorage(
                     engine, QStringLiteral("http://pro.company.example"))),
                 UnsafeAddressError);

    EXPECT_EQ(listBytes(), before);
    EXPECT_EQ(engine->description(), description);
    EXPECT_EQ(engine->proApi()->description().serverUrl(), pro->serverUrl());
    // The refused answer, then the unreachable server and the refused redirection.
    EXPECT_EQ(reportContexts(), QStringList(3, QStringLiteral("subStoryUpdateProVaultConfig")));
}

TEST_F(ProVaultConfigRefreshTest, twoVaultsRefreshingTogetherKeepEachOthersChange) {
    FakeProServer otherServer(pro->state().account);
    FakeProConfigRoutes otherConfig(otherServer);
    otherServer.state().bankConfig = Json{{"bankName", "Other Company"}};
    const ProVaultPublicDescription base = engine->description();
    // Differs from the first vault in index and server address alone, so an update applied to the
    // wrong entry would show in the bank names below.
    auto other = ProVaultEngine::create(ProVaultPublicDescription(kOtherIndex, base.deviceId(), base.email(),
                                                                  base.config(), otherServer.serverUrl(),
                                                                  base.deviceMetadata()));
    // Set in memory without persist, so the two entries found in the file later were written by
    // the refreshes themselves.
    PersistableVaultList list = vaultListOrchestrator().rawVaultList();
    list.proVaultList.push_back(other->description());
    vaultListOrchestrator().setRawVaultList(list);
    vaultListOrchestrator().proVaultOrchestrators[kOtherIndex] = other;
    pro->state().bankConfig = Json{{"bankName", "Company Ltd"}};

    // Both started before either ends: each server call is awaited in between.
    auto first = ProVaultConfigRefresh::subStoryUpdateProVaultConfig(engine);
    auto second = ProVaultConfigRefresh::subStoryUpdateProVaultConfig(other);
    wait(std::move(first));
    wait(std::move(second));

    const PersistableVaultList stored = storedList();
    ASSERT_EQ(stored.proVaultList.size(), 2u);
    // Each refresh has to change its own entry in the list as it stands after the awaits. One that
    // wrote back a copy taken at its start would restore the old name Company in the other vault's
    // entry.
    EXPECT_EQ(stored.proVaultList[0].config().bankName, QStringLiteral("Company Ltd"));
    EXPECT_EQ(stored.proVaultList[1].config().bankName, QStringLiteral("Other Company"));
    EXPECT_EQ(vaultListOrchestrator().rawVaultList(), stored);
}

// ---- device metadata --------------------------------------------------------

namespace {

class ProDeviceMetadataRefreshTest : public ProVaultConfigRefreshTest {
protected:
    // The stored metadata: this device's as it runs, with that install type.
    void storeCurrentMetadata(InstallType installType) {
        const DeviceMetadata device = getDeviceMetadataWithCache();
        const ProVaultDeviceMetadata metadata{device.deviceName, device.osNameAndVersion, cachedAppVersion(),
                                              installType};
        // The engine's description and the list entry get the same metadata, so the outcome does
        // not depend on which of them the story reads.
        engine->setDescription(engine->description().copyWith(std::nullopt, metadata));
        PersistableVaultList list = vaultListOrchestrator().rawVaultList();
        list.proVaultList = {engine->description()};
        vaultListOrchestrator().setRawVaultList(list);
        wait(vaultListOrchestrator().persist());
    }
};

}  // namespace

TEST_F(ProDeviceMetadataRefreshTest, metadataAlreadySentIsNotSentAgain) {
    // The running install type is store in these tests, as the next test shows, so nothing differs
    // and no request is made.
    storeCurrentMetadata(InstallType::store);
    wait(ProVaultConfigRefresh::subStorySyncProVaultDeviceMetadata(engine));
    EXPECT_EQ(pro->countOf(QStringLiteral("update-device-metadata")), 0u);
    EXPECT_EQ(storyLogs(m_reporter->logs), QStringList{QStringLiteral("subStorySyncProVaultDeviceMetadata")});
}

TEST_F(ProDeviceMetadataRefreshTest, changedMetadataOrAnotherInstallTypeIsSentThenStoredInTheList) {
    // The first pass starts from the metadata of the base fixture, which differs from this
    // device's. The second stores this device's values with msi, so the install type, msi against
    // store, is the one difference.
    for (const bool otherInstallType : {false, true}) {
        SCOPED_TRACE(otherInstallType ? "install type" : "name, system and version");
        config->state().acceptedMetadata.clear();
        if (otherInstallType) storeCurrentMetadata(InstallType::msi);
        const ProVaultPublicDescription before = engine->description();

        wait(ProVaultConfigRefresh::subStorySyncProVaultDeviceMetadata(engine));

        ASSERT_EQ(config->state().acceptedMetadata.size(), 1u);
        const Json& sent = config->state().acceptedMetadata[0];
        EXPECT_EQ(sent["deviceName"], "alice-laptop");
        EXPECT_EQ(sent["osNameAndVersion"], "Debian 12");
        EXPECT_EQ(sent["installType"], "store");
        const ProVaultDeviceMetadata stored = storedList().proVaultList.at(0).deviceMetadata();
        EXPECT_EQ(stored, (ProVaultDeviceMetadata{QStringLiteral("alice-laptop"), QStringLiteral("Debian 12"),
                                                  cachedAppVersion(), InstallType::store}));
        EXPECT_EQ(vaultListOrchestrator().rawVaultList(), storedList());
        // The orchestrator's own description is rebuilt from the file at the next start.
        EXPECT_EQ(engine->description(), before);
    }
    EXPECT_TRUE(m_reporter->reports.empty());
}

TEST_F(ProDeviceMetadataRefreshTest, aServerFailureIsReportedAndNothingIsStored) {
    pro->reply(QStringLiteral("update-device-metadata"), testsupport::FakeReply::status(500));
    const QByteArray before = listBytes();
    wait(ProVaultConfigRefresh::subStorySyncProVaultDeviceMetadata(engine));
    // The stored metadata stays the old one, so it still differs from the device's and a later
    // sync has cause to send it again.
    EXPECT_EQ(listBytes(), before);
    // Counted by context instead of comparing the whole list, which leaves room for reports from
    // other layers.
    EXPECT_EQ(reportContexts().count(QStringLiteral("subStorySyncProVaultDeviceMetadata")), 1);
}

TEST_F(ProDeviceMetadataRefreshTest, aRevokedDeviceDeletesTheVaultFromThisMachine) {
    config->state().revoked = true;
    // Revocation is treated as an order to delete, not as a failure: it is logged, and no report
    // is made.
    wait(ProVaultConfigRefresh::subStorySyncProVaultDeviceMetadata(engine));

    EXPECT_TRUE(m_reporter->logs.contains(QStringLiteral("Device revoked, deleting")));
    EXPECT_TRUE(storedList().proVaultList.empty());
    // The fixture's own pointer still holds the engine, so what is checked is the map entry. The
    // list entry and the key file have to go with it.
    EXPECT_FALSE(vaultListOrchestrator().proVaultOrchestrators.contains(kVaultIndex));
    EXPECT_FALSE(exists(QStringLiteral("vault3.deviceAuthenticationKeyPair.txt")));
    EXPECT_TRUE(m_reporter->reports.empty());
}
