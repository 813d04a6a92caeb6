// The request dispatcher of the browser-extension bridge over a real unlocked
// personal engine on the fake personal server (vault 1; vault 2 locked), its
// writes read back decrypted from the server.

#include "business_logic/stories/browser_extension/HandleBrowserExtensionMessages.h"

#include "business_logic/services/totp/TotpStories.h"
#include "business_logic/stories/perso_vault/PersoItemTestFixture.h"

#include "business_logic/stories/browser_extension/BrowserExtensionTestSupport.h"
#include "support/FakeAppTimers.h"

#include <gtest/gtest.h>

namespace dispatchtest {

using namespace itemtest;
using bridgetest::ask;

const QString kStrong = QStringLiteral("k7#Vq9!zP2@wL5$x");

TessarynEvent siteAccount(const QString& id, const QString& password, std::optional<TotpUrlDescriptor> totp = std::nullopt,
                          const QString& parent = QStringLiteral("0_0")) {
    return InternetAccountCreationEvent{id, QStringLiteral("Site ") + id, {QStringLiteral("https://site.example/login")},
                                        QStringLiteral("me@site"), password, std::nullopt, std::move(totp), parent,
                                        kEngineTestDate};
}

class HandleBrowserExtensionMessagesTest : public PersoItemTest {
protected:
    void SetUp() override {
        PersoItemTest::SetUp();
        TotpUrlDescriptor totp;
        totp.secret = QStringLiteral("JBSWY3DPEHPK3PXP");
        engine = itemEngine({siteAccount(QStringLiteral("3_5"), kStrong, totp), siteAccount(QStringLiteral("3_6"), kStrong),
                             siteAccount(QStringLiteral("3_7"), QStringLiteral("1234"))},
                            std::vector<TessarynEvent>{siteAccount(QStringLiteral("1_9"), QStringLiteral("shared-pw"))},
                            /*myIndex=*/2);
        locked = PersoVaultEngine::virgin({2, QStringLiteral("Locked")});
        vaultListOrchestrator().resetForTests();
        PersistableVaultList list = PersistableVaultList::empty();
        list.persoVaultList = {{1, QStringLiteral("Perso")}, {2, QStringLiteral("Locked")}};
        list.nextVaultIndex = 3;
        vaultListOrchestrator().setRawVaultList(list);
        vaultListOrchestrator().persoVaultOrchestrators[1] = engine;
        vaultListOrchestrator().persoVaultOrchestrators[2] = locked;
        vaultListOrchestrator().recomputeState();
        hideLoader();
    }
    void TearDown() override {
        vaultListOrchestrator().resetForTests();
        engine.reset();
        locked.reset();
        hideLoader();
        PersoItemTest::TearDown();
    }
    // The account of that id in the rebuilt state.
    InternetAccountStatePtr accountOf(const QString& id) const {
        for (const auto& account : engine->unlockedState()->internetAccounts) {
            if (account->id() == id) return account;
        }
        return nullptr;
    }
    QString sharedId() const { return kItemShared + QStringLiteral("/1_9"); }

    bridgetest::FakeBrowserUI ui;
    std::shared_ptr<PersoVaultEngine> engine;
    std::shared_ptr<PersoVaultEngine> locked;
};

TEST_F(HandleBrowserExtensionMessagesTest, RequestsAndTheirReplies) {
    struct Case {
        const char* label;
        Json request;
        Json reply;
    };
    const std::vector<Case> cases{
        {"ping", {{"request", "ping"}}, {{"pong", true}}},
        {"no request", {{"vaultId", 1}}, {{"error", "missing_request"}}},
        {"unknown name", {{"request", "dance"}}, {{"error", "unknwown_request"}}},
        {"name not a text", {{"request", 3}}, {{"error", "contract_error"}}},
        {"credentials", {{"request", "getAccountCredentials"}, {"vaultId", 1}, {"accountId", "3_5"}},
         {{"login", "me@site"}, {"password", kStrong.toStdString()}, {"passwordShield", "strong"}}},
        {"weak credentials", {{"request", "getAccountCredentials"}, {"vaultId", 1}, {"accountId", "3_7"}},
         {{"login", "me@site"}, {"password", "1234"}, {"passwordShield", "weak"}}},
        {"locked vault", {{"request", "getAccountCredentials"}, {"vaultId", 2}, {"accountId", "3_5"}}, {{"error", "contract_error"}}},
        {"unknown vault", {{"request", "getAccountCredentials"}, {"vaultId", 9}, {"accountId", "3_5"}}, {{"error", "contract_error"}}},
        {"unknown account", {{"request", "getAccountCredentials"}, {"vaultId", 1}, {"accountId", "3_99"}}, {{"error", "contract_error"}}},
        {"vaultId a text", {{"request", "getAccountCredentials"}, {"vaultId", "1"}, {"accountId", "3_5"}}, {{"error", "contract_error"}}},
        {"no TOTP", {{"request", "getAccountTotp"}, {"vaultId", 1}, {"accountId", "3_6"}}, {{"error", "contract_error"}}},
        {"basic authentication",
         {{"request", "getHttpBasicAuthenticatedUrl"}, {"vaultId", 1}, {"accountId", "3_7"}, {"url", "https://intra.example:8443/a?b=1#c"}},
         {{"authenticatedUrl", "https://me%40site:1234@intra.example:8443/a"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(ask(c.request), c.reply);
    }
    // Failures are reported without the request's values.
    for (const auto& report : m_reporter->reports) {
        EXPECT_EQ(report.context, QStringLiteral("handleBrowserExtensionMessages"));
        EXPECT_FALSE(report.message.contains(kStrong));
    }
}

TEST_F(HandleBrowserExtensionMessagesTest, TotpCodesCopiesAndGeneratedPasswords) {
    const Json totp = ask({{"request", "getAccountTotp"}, {"vaultId", 1}, {"accountId", "3_5"}});
    TotpUrlDescriptor descriptor;
    descriptor.secret = QStringLiteral("JBSWY3DPEHPK3PXP");
    const QString now = TotpStories::generateTotp(descriptor);
    EXPECT_EQ(totp.at("totp").get<std::string>().size(), 6u);
    EXPECT_TRUE(totp.at("remainingSeconds").is_number_integer());
    EXPECT_EQ(QString::fromStdString(totp.at("totp").get<std::string>()), now);

    auto platform = std::make_shared<bridgetest::RecordingClipboardPlatform>(TessarynCorePlatform::instance());
    const auto previous = TessarynCorePlatform::instance();
    TessarynCorePlatform::setInstance(platform);
    EXPECT_EQ(ask({{"request", "copyPassword"}, {"vaultId", 1}, {"accountId", "3_6"}}), Json::object());
    TessarynCorePlatform::setInstance(previous);
    ASSERT_EQ(platform->copies.size(), 1u);
    EXPECT_EQ(platform->copies[0].first, kStrong);
    EXPECT_EQ(platform->copies[0].second, std::chrono::seconds(45));

    const Json generated = ask({{"request", "generateStrongPassword"}});
    EXPECT_EQ(QString::fromStdString(generated.at("generatedPassword").get<std::string>()).size(), 18);
}

TEST_F(HandleBrowserExtensionMessagesTest, ThePasswordShieldIgnoresReuse) {
    // 3_5 and 3_6 share one strong password.
    EXPECT_EQ(ask({{"request", "getAccountCredentials"}, {"vaultId", 1}, {"accountId", "3_6"}}).at("passwordShield"), "strong");
}

TEST_F(HandleBrowserExtensionMessagesTest, TheVaultListHoldsLockedVaultsWithoutChildren) {
    const Json reply = ask({{"request", "getVaultListContent"}});
    ASSERT_EQ(reply.at("persoVaults").size(), 2u);
    EXPECT_TRUE(reply.at("proVaults").empty());
    const Json& open = reply.at("persoVaults")[0];
    EXPECT_EQ(open.at("id"), 1);
    EXPECT_EQ(open.at("name"), "Perso");
    EXPECT_EQ(open.at("isLocked"), false);
    EXPECT_FALSE(open.at("children").empty());
    EXPECT_EQ(reply.at("persoVaults")[1], (Json{{"id", 2}, {"name", "Locked"}, {"isLocked", true}, {"children", Json::array()}}));
    // Nothing secret in the tree.
    EXPECT_FALSE(QString::fromStdString(compactJson(reply)).contains(kStrong));
}

TEST_F(HandleBrowserExtensionMessagesTest, ALargeListIsMadeAsideAndNeverListsAVaultLockedMeanwhileAsOpen) {
    std::vector<TessarynEvent> accounts;
    for (int i = 0; i < 600; ++i) accounts.push_back(siteAccount(QStringLiteral("3_%1").arg(100 + i), kStrong));
    auto large = itemEngine(std::move(accounts), {}, /*myIndex=*/2);
    vaultListOrchestrator().persoVaultOrchestrators[1] = large;

    const Json reply = ask({{"request", "getVaultListContent"}});
    const Json& open = reply.at("persoVaults")[0];
    EXPECT_EQ(open.at("isLocked"), false);
    ASSERT_EQ(open.at("children").size(), 600u);
    EXPECT_EQ(open.at("children")[0].at("passwordShield"), "strong");

    // The vault locks while its list is being made: it is answered locked.
    QCoro::Task<Json> asking = handleBrowserExtensionMessages(Json{{"request", "getVaultListContent"}});
    vaultListOrchestrator().persoVaultOrchestrators[1] = PersoVaultEngine::virgin({1, QStringLiteral("Perso")});
    const Json afterLock = testsupport::runTask(std::move(asking));
    const Json& relisted = afterLock.at("persoVaults")[0];
    EXPECT_EQ(relisted.at("isLocked"), true);
    EXPECT_EQ(relisted.at("children").size(), 0u);
}

TEST_F(HandleBrowserExtensionMessagesTest, ACreationNamesTheAccountAfterTheHostWithItsOriginAlone) {
    EXPECT_EQ(ask({{"request", "createAccountInVault"}, {"vaultId", 1}, {"url", "https://shop.example:8443/cart/pay?x=1#top"},
                   {"login", "bob"}, {"password", "n3w-Pw"}}),
              (Json{{"success", true}}));
    const std::vector<Json> sent = serverJson();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].at("name"), "shop.example");
    EXPECT_EQ(sent[0].at("urls"), (Json::array({"https://shop.example:8443"})));
    EXPECT_EQ(sent[0].at("login"), "bob");
    EXPECT_EQ(sent[0].at("pwd"), "n3w-Pw");
    EXPECT_EQ(sent[0].at("parentID"), "0_0");
    EXPECT_FALSE(loadingStateNotifier().value().shown);

    // The same credential again: the engine refuses the duplicate; the credential is stored.
    EXPECT_EQ(ask({{"request", "createAccountInVault"}, {"vaultId", 1}, {"url", "https://shop.example:8443/other"},
                   {"login", "bob"}, {"password", "n3w-Pw"}}),
              (Json{{"success", true}}));
    EXPECT_EQ(serverJson().size(), 1u);
}

TEST_F(HandleBrowserExtensionMessagesTest, WritesThatWriteNothingAnswerFalse) {
    const std::vector<std::pair<const char*, Json>> cases{
        {"create without url", {{"request", "createAccountInVault"}, {"vaultId", 1}, {"login", "a"}}},
        {"create with an address without host", {{"request", "createAccountInVault"}, {"vaultId", 1}, {"url", ""}}},
        {"create in a locked vault", {{"request", "createAccountInVault"}, {"vaultId", 2}, {"url", "https://a.example"}}},
        {"create in an unknown vault", {{"request", "createAccountInVault"}, {"vaultId", 9}, {"url", "https://a.example"}}},
        {"update in a locked vault", {{"request", "updateAccountInVault"}, {"vaultId", 2}, {"accountId", "3_5"}, {"newLogin", "x"}}},
        {"update in an unknown vault", {{"request", "updateAccountInVault"}, {"vaultId", 9}, {"accountId", "3_5"}, {"newLogin", "x"}}},
        {"url without accountId", {{"request", "addUrlToAccount"}, {"vaultId", 1}, {"url", "https://b.example"}}},
        {"url without vaultId", {{"request", "addUrlToAccount"}, {"accountId", "3_5"}, {"url", "https://b.example"}}},
        {"empty url", {{"request", "addUrlToAccount"}, {"vaultId", 1}, {"accountId", "3_5"}, {"url", ""}}},
        {"url in a locked vault", {{"request", "addUrlToAccount"}, {"vaultId", 2}, {"accountId", "3_5"}, {"url", "https://b.example"}}},
        // A reader of the shared vault may not change its accounts.
        {"update as reader", {{"request", "updateAccountInVault"}, {"vaultId", 1}, {"accountId", sharedId().toStdString()}, {"newLogin", "x"}}},
        {"url as reader", {{"request", "addUrlToAccount"}, {"vaultId", 1}, {"accountId", sharedId().toStdString()}, {"url", "https://b.example"}}},
    };
    for (const auto& [label, request] : cases) {
        SCOPED_TRACE(label);
        EXPECT_EQ(ask(request), (Json{{"success", false}}));
    }
    EXPECT_TRUE(serverJson().empty());
    EXPECT_TRUE(sharedServerEvents().empty());
    EXPECT_TRUE(m_reporter->reports.empty());
}

TEST_F(HandleBrowserExtensionMessagesTest, UpdatesChangeLoginThenPasswordAndIgnoreEmptyValues) {
    EXPECT_EQ(ask({{"request", "updateAccountInVault"}, {"vaultId", 1}, {"accountId", "3_5"}, {"newLogin", ""}, {"newPassword", "Fr3sh!pw"}}),
              (Json{{"success", true}}));
    EXPECT_EQ(accountOf(QStringLiteral("3_5"))->login(), QStringLiteral("me@site"));
    EXPECT_EQ(accountOf(QStringLiteral("3_5"))->password(), QStringLiteral("Fr3sh!pw"));
    EXPECT_EQ(ask({{"request", "updateAccountInVault"}, {"vaultId", 1}, {"accountId", "3_5"}, {"newLogin", "new@site"}, {"newPassword", "2nd!pw"}}),
              (Json{{"success", true}}));
    const std::vector<Json> sent = serverJson();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].at("pwd"), "Fr3sh!pw");
    EXPECT_EQ(sent[1].at("login"), "new@site");
    EXPECT_EQ(sent[2].at("pwd"), "2nd!pw");
    EXPECT_EQ(accountOf(QStringLiteral("3_5"))->login(), QStringLiteral("new@site"));
}

TEST_F(HandleBrowserExtensionMessagesTest, AddedAddressesLoseTheirQueryThenFragment) {
    EXPECT_EQ(ask({{"request", "addUrlToAccount"}, {"vaultId", 1}, {"accountId", "3_5"}, {"url", "https://m.site.example/in#a?b"}}),
              (Json{{"success", true}}));
    EXPECT_EQ(ask({{"request", "addUrlToAccount"}, {"vaultId", 1}, {"accountId", "3_5"}, {"url", "https://x.example/p?q=1#f"}}),
              (Json{{"success", true}}));
    // Only a query: nothing is left to add, and the answer is still true.
    EXPECT_EQ(ask({{"request", "addUrlToAccount"}, {"vaultId", 1}, {"accountId", "3_5"}, {"url", "?only=query"}}),
              (Json{{"success", true}}));
    EXPECT_EQ(accountOf(QStringLiteral("3_5"))->urls(),
              (QStringList{QStringLiteral("https://site.example/login"), QStringLiteral("https://m.site.example/in"),
                           QStringLiteral("https://x.example/p")}));
    EXPECT_EQ(serverJson().size(), 2u);
}

TEST_F(HandleBrowserExtensionMessagesTest, SharedAccountsServeReadersButNeverLetThemChange) {
    const Json credentials = ask({{"request", "getAccountCredentials"}, {"vaultId", 1}, {"accountId", sharedId().toStdString()}});
    EXPECT_EQ(credentials.at("password"), "shared-pw");
    EXPECT_EQ(ask({{"request", "getHttpBasicAuthenticatedUrl"}, {"vaultId", 1}, {"accountId", sharedId().toStdString()},
                   {"url", "https://h.example"}})
                  .contains("authenticatedUrl"),
              true);
}

TEST_F(HandleBrowserExtensionMessagesTest, OnlyServedUserActionsRestartTheAutoLockTimers) {
    FakeAppTimers timers;
    engine->autolock.setAutolockTimer(300, [] {});
    const auto restarts = [&] { return timers.all().size() - 1; };
    struct Case {
        Json request;
        bool restarts;
    };
    const std::vector<Case> cases{
        {Json{{"request", "ping"}}, false},
        {Json{{"request", "getVaultListContent"}}, false},
        {Json{{"request", "lockVault"}, {"vaultId", 2}}, false},
        {Json{{"request", "getAccountCredentials"}, {"vaultId", 1}, {"accountId", "3_5"}}, true},
        {Json{{"request", "getAccountCredentials"}, {"vaultId", 1}, {"accountId", "3_99"}}, false},
        {Json{{"request", "getAccountTotp"}, {"vaultId", 1}, {"accountId", "3_5"}}, true},
        {Json{{"request", "generateStrongPassword"}}, true},
        {Json{{"request", "createAccountInVault"}, {"vaultId", 2}, {"url", "https://a.example"}}, false},
        {Json{{"request", "addUrlToAccount"}, {"vaultId", 1}, {"accountId", "3_5"}, {"url", "https://z.example"}}, true},
    };
    std::size_t expected = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(compactJson(c.request));
        ask(c.request);
        expected += c.restarts ? 1 : 0;
        EXPECT_EQ(restarts(), expected);
    }
}

TEST_F(HandleBrowserExtensionMessagesTest, TheLoaderIsHiddenOnlyAfterARequestThatShowedIt) {
    showLoader(QStringLiteral("Importing"));
    ask({{"request", "ping"}});
    ask({{"request", "getAccountCredentials"}, {"vaultId", 2}, {"accountId", "3_5"}});
    EXPECT_TRUE(loadingStateNotifier().value().shown);
    hideLoader();
    std::vector<bool> seen;
    Subscription watching = loadingStateNotifier().subscribe([&](const LoadingState& s) { seen.push_back(s.shown); });
    ask({{"request", "addUrlToAccount"}, {"vaultId", 1}, {"accountId", "3_5"}, {"url", "https://q.example"}});
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

TEST_F(HandleBrowserExtensionMessagesTest, UnlockRequestsCollapseIntoTheRunningOneAndRecover) {
    // An unlock running from the screen: answered at once, nothing started.
    setUnlockInProgress(true);
    EXPECT_EQ(ask({{"request", "unlockVault"}, {"vaultId", 1}}), Json::object());
    EXPECT_TRUE(ui.unlocks.empty());
    setUnlockInProgress(false);

    // A request held by the user's dialog; a second one collapses into it.
    ui.holdUnlock = true;
    const int refreshesBefore = bridgeCalls();
    std::optional<Json> first;
    // The lambda outlives its coroutine.
    const Json unlockRequest{{"request", "unlockVault"}, {"vaultId", 1}};
    const auto unlockFirst = [&]() -> QCoro::Task<> { first = co_await handleBrowserExtensionMessages(unlockRequest); };
    auto running = unlockFirst();
    EXPECT_TRUE(unlockInProgress());
    EXPECT_EQ(ask({{"request", "unlockVault"}, {"vaultId", 2}}), Json::object());
    EXPECT_EQ(ui.unlocks, std::vector<int64_t>{1});
    ui.gate.open();  // the user cancelled
    testsupport::spinUntil([&] { return first.has_value(); });
    EXPECT_EQ(*first, Json::object());
    EXPECT_FALSE(unlockInProgress());
    EXPECT_EQ(bridgeCalls(), refreshesBefore + 1);

    // A failing unlock (no vault of that index) clears the flag too.
    ui.failUnlock = true;
    EXPECT_EQ(ask({{"request", "unlockVault"}, {"vaultId", 42}}), (Json{{"error", "contract_error"}}));
    EXPECT_FALSE(unlockInProgress());
    ui.failUnlock = false;
    EXPECT_EQ(ask({{"request", "unlockVault"}, {"vaultId", 1}}), Json::object());
    EXPECT_EQ(ui.unlocks, (std::vector<int64_t>{1, 42, 1}));

    EXPECT_EQ(ask({{"request", "lockVault"}, {"vaultId", 1}}), Json::object());
    EXPECT_EQ(ui.locks, std::vector<int64_t>{1});
}

}  // namespace dispatchtest
