// The first steps of adding a Pro vault against fake Pro servers: callbacks,
// loader, server moves (followed at most five times, never in a loop) and the
// name resolution failure of the HTTP layer.

#include "business_logic/business_state/app_indicators/LoadingState.h"
#include "business_logic/business_state/exceptions/ApiExceptions.h"
#include "business_logic/platform_and_web_services/api/HttpLayerTestFixture.h"
#include "business_logic/stories/pro_vault/CreateProVaultStory.h"

#include "support/AsyncTestSupport.h"
#include "support/FakeProConfigRoutes.h"
#include "support/QtPrinters.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using testsupport::FakeProAccount;
using testsupport::FakeProConfigRoutes;
using testsupport::FakeProServer;
using testsupport::FakeReply;

namespace {

// One fake Pro server with its configuration routes.
struct CreateProServer {
    // The routes are built from the server, so `server` has to stay declared before `config`:
    // members are initialised in the order they are declared, whatever the initialiser list says.
    explicit CreateProServer(const char* bankName) : server(FakeProAccount{}), config(server) {
        // Replaces the whole configuration, leaving the bank's name as its only key. A test that
        // needs another key adds it afterwards.
        server.state().bankConfig = Json{{"bankName", bankName}};
    }
    FakeProServer server;
    FakeProConfigRoutes config;
};

// Each callback appends its name to `calls`, so comparing that list with a single entry proves
// both that the expected callback ran once and that no other one ran.
class CreateProVaultStoryTest : public httplayertest::HttpLayerTest {
protected:
    void SetUp() override {
        HttpLayerTest::SetUp();
        setUpLayer(QStringLiteral("http://127.0.0.1:9"));
        // Reset before subscribing, so that this change does not itself reach the listener and
        // count towards a test's figures.
        loadingStateNotifier().setValue(LoadingState{});
        m_loaderListener = loadingStateNotifier().subscribe([this](const LoadingState& s) {
            // Counts notifications whose state is shown, not changes from hidden to shown: a
            // loader shown plain and then again with a message counts as 2.
            if (s.shown) ++loaderShown;
            if (s.message) loaderMessages << *s.message;
        });
    }

    void TearDown() override {
        // The listener writes to members of this fixture, so its subscription is given up first,
        // before the servers and the HTTP layer go.
        m_loaderListener = {};
        servers.clear();
        HttpLayerTest::TearDown();
    }

    // The servers are held by pointer, so a returned reference stays valid while later calls grow
    // the vector. It ends with `servers.clear()`.
    CreateProServer& addServer(const char* bankName) {
        servers.push_back(std::make_unique<CreateProServer>(bankName));
        return *servers.back();
    }

    // Waits for the story to finish, which lets a test check `calls` on the next line. The first
    // callback only builds the loader's message from the bank's name; the others record the
    // outcome.
    void createWithUrl(const QString& url) {
        wait(CreateProVaultStory::storyCreateProVaultWithUrl(
            url, [](const QString& bank) { return QStringLiteral("Checking ") + bank; },
            [this](const ProServerNotFoundException&) { calls << QStringLiteral("notFound"); },
            [this] { calls << QStringLiteral("error"); }, [this] { calls << QStringLiteral("dns"); },
            [this](const ProVaultConfig& config, const QString& serverUrl) {
                calls << QStringLiteral("success");
                successConfig = config;
                successUrl = serverUrl;
            }));
    }

    // Keeps order and duplicates, so a comparison with one entry also rules out a second report.
    QStringList reportContexts() const {
        QStringList contexts;
        for (const auto& r : m_reporter->reports) contexts << r.context;
        return contexts;
    }

    std::vector<std::unique_ptr<CreateProServer>> servers;
    QStringList calls;
    ProVaultConfig successConfig;
    QString successUrl;
    int loaderShown = 0;
    QStringList loaderMessages;

private:
    Subscription m_loaderListener;
};

}  // namespace

TEST_F(CreateProVaultStoryTest, aServerAnsweringItsConfigurationSucceedsWithItsAddress) {
    CreateProServer& server = addServer("Company");
    server.server.state().bankConfig["preventUpdatePopup"] = true;
    // The spaces in front and the line break behind must not reach the request or the address
    // handed to the success callback, which is compared with the bare one below.
    createWithUrl(QStringLiteral("  ") + server.server.serverUrl() + QStringLiteral("\n"));
    EXPECT_EQ(calls, QStringList{QStringLiteral("success")});
    EXPECT_EQ(successUrl, server.server.serverUrl());
    // The last field is expected to be present but empty: an optional holding an empty vector does
    // not equal `std::nullopt`.
    EXPECT_EQ(successConfig, (ProVaultConfig{QStringLiteral("Company"), true, std::vector<SSOConfig>{}}));
    EXPECT_FALSE(loadingStateNotifier().value().shown);
    // Shown plain while asking, then with the bank's name before the success.
    EXPECT_EQ(loaderShown, 2);
    EXPECT_EQ(loaderMessages, QStringList{QStringLiteral("Checking Company")});
    // `filter` keeps every log line containing the text, so this also shows that the story logged
    // its name just once when no move took place.
    EXPECT_EQ(m_reporter->logs.filter(QStringLiteral("storyCreate")), QStringList{QStringLiteral("storyCreateProVaultWithUrl")});
}

TEST_F(CreateProVaultStoryTest, aSetUpLinkWhoseServerMovedOnceSucceedsWithTheNewAddress) {
    CreateProServer& first = addServer("Old");
    CreateProServer& second = addServer("New");
    first.config.state().newUrl = second.server.serverUrl();
    // The address is a query value inside the link, so it is percent-encoded: "://" becomes
    // "%3A%2F%2F". The story has to decode it before asking the server.
    const QString link = QStringLiteral("tessaryn://pro-setup?url=") +
                         QString::fromUtf8(QUrl::toPercentEncoding(first.server.serverUrl()));
    createWithUrl(link);
    EXPECT_EQ(calls, QStringList{QStringLiteral("success")});
    EXPECT_EQ(successUrl, second.server.serverUrl());
    EXPECT_EQ(successConfig.bankName, QStringLiteral("New"));
    EXPECT_EQ(first.server.countOf(QStringLiteral("bank-config")), 1u);
    EXPECT_EQ(second.server.countOf(QStringLiteral("bank-config")), 1u);
    // One entry for the address in the link and one for the address it moved to: a followed move
    // logs the story's name again.
    EXPECT_EQ(m_reporter->logs.count(QStringLiteral("storyCreateProVaultWithUrl")), 2);
    EXPECT_FALSE(loadingStateNotifier().value().shown);
}

TEST_F(CreateProVaultStoryTest, aLoopOfMovesEndsInOnError) {
    CreateProServer& a = addServer("A");
    CreateProServer& b = addServer("B");
    a.config.state().newUrl = b.server.serverUrl();
    // The way back differs from the starting address by a slash at the end. Each server is still
    // asked only once below, so the loop has to be noticed despite that difference.
    b.config.state().newUrl = a.server.serverUrl() + QStringLiteral("/");
    createWithUrl(a.server.serverUrl());
    EXPECT_EQ(calls, QStringList{QStringLiteral("error")});
    EXPECT_EQ(a.server.countOf(QStringLiteral("bank-config")), 1u);
    EXPECT_EQ(b.server.countOf(QStringLiteral("bank-config")), 1u);
    EXPECT_EQ(reportContexts(), QStringList{QStringLiteral("storyCreateProVaultWithUrl")});
    EXPECT_FALSE(loadingStateNotifier().value().shown);
}

TEST_F(CreateProVaultStoryTest, fiveMovesAreFollowedAndASixthIsNot) {
    // A chain of n servers holds n - 1 moves: 6 servers make the five that are followed, 7 make
    // one too many.
    for (const int chain : {6, 7}) {
        SCOPED_TRACE(chain);
        servers.clear();
        calls.clear();
        for (int i = 0; i < chain; ++i) addServer("Company");
        // Stops one short of the end, so the last server names no new address and answers for
        // itself. With 6 servers, i runs from 0 to 4.
        for (int i = 0; i + 1 < chain; ++i) servers[i]->config.state().newUrl = servers[i + 1]->server.serverUrl();
        createWithUrl(servers[0]->server.serverUrl());
        if (chain == 6) {
            EXPECT_EQ(calls, QStringList{QStringLiteral("success")});
            EXPECT_EQ(successUrl, servers[5]->server.serverUrl());
        } else {
            EXPECT_EQ(calls, QStringList{QStringLiteral("error")});
            // The story gives up before asking the seventh server, not after hearing from it.
            EXPECT_EQ(servers[6]->server.countOf(QStringLiteral("bank-config")), 0u);
        }
    }
}

TEST_F(CreateProVaultStoryTest, eachFailureReachesItsOwnCallbackOnly) {
    CreateProServer& server = addServer("Company");
    struct Case {
        const char* name;
        // A function rather than a string, because the cases share one server: its reply is set
        // only when the case runs. Ready-made addresses would set all three replies before the
        // first request.
        std::function<QString()> url;
        const char* expected;
        // Tells apart failures that end in the same callback: a dropped connection and a malformed
        // answer both give "error", but only the latter is reported.
        bool reported;
    };
    const std::vector<Case> cases = {
        {"host that does not resolve", [] { return QStringLiteral("https://pro.company.invalid"); }, "dns", false},
        {"no Pro server there",
         [&] {
             server.server.reply(QStringLiteral("bank-config"), FakeReply::status(404));
             return server.server.serverUrl();
         },
         "notFound", false},
        {"connection dropped",
         [&] {
             server.server.reply(QStringLiteral("bank-config"), FakeReply::dropConnection());
             return server.server.serverUrl();
         },
         "error", false},
        {"malformed answer",
         [&] {
             // Status 200 and valid JSON, but without the `bankName` key, so the request succeeds
             // and reading the answer fails.
             server.server.reply(QStringLiteral("bank-config"), FakeReply::json(200, Json{{"name", "x"}}));
             return server.server.serverUrl();
         },
         "error", true},
        {"plain http to another machine", [] { return QStringLiteral("http://pro.company.example"); }, "error", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The lists grow across cases; uncleared, the second case would find "dns" in front of its
        // own "notFound".
        calls.clear();
        loaderMessages.clear();
        m_reporter->reports.clear();
        createWithUrl(c.url());
        EXPECT_EQ(calls, QStringList{QString::fromUtf8(c.expected)});
        // No bank named on the loader for a failure.
        EXPECT_TRUE(loaderMessages.isEmpty());
        EXPECT_EQ(reportContexts(),
                  c.reported ? QStringList{QStringLiteral("storyCreateProVaultWithUrl")} : QStringList{});
        EXPECT_FALSE(loadingStateNotifier().value().shown);
    }
}

TEST_F(CreateProVaultStoryTest, thePreconfigurationNamesTheServerOrNoneIsPreconfigured) {
    const auto createFromPreconfiguration = [this] {
        wait(CreateProVaultStory::storyCreateProVaultWithPreconfig(
            [](const QString& bank) { return QStringLiteral("Checking ") + bank; },
            [this] { calls << QStringLiteral("error"); }, [this] { calls << QStringLiteral("dns"); },
            [this] { calls << QStringLiteral("none"); },
            [this](const ProServerNotFoundException&) { calls << QStringLiteral("notFound"); },
            [this](const ProVaultConfig&, const QString& serverUrl) {
                calls << QStringLiteral("success");
                successUrl = serverUrl;
            }));
    };
    // Has to run before the file is placed below, since this run covers the absence of a
    // preconfiguration.
    createFromPreconfiguration();
    EXPECT_EQ(calls, QStringList{QStringLiteral("none")});

    CreateProServer& server = addServer("Company");
    placeFile(QStringLiteral("gpo-configuration.json"),
              QByteArray("{\"proConfigUrl\":\"") + server.server.serverUrl().toUtf8() + "\"}");
    calls.clear();
    // The second run must find the file although the first found none, so the earlier outcome may
    // not be remembered.
    createFromPreconfiguration();
    EXPECT_EQ(calls, QStringList{QStringLiteral("success")});
    EXPECT_EQ(successUrl, server.server.serverUrl());
    // `loaderMessages` was not cleared between the runs, so the single entry also shows that the
    // run without a preconfiguration named no bank.
    EXPECT_EQ(loaderMessages, QStringList{QStringLiteral("Checking Company")});
    EXPECT_EQ(m_reporter->logs.count(QStringLiteral("storyCreateProVaultWithPreconfig")), 2);
    // Covers both runs: having no preconfiguration is an ordinary outcome and is not reported.
    EXPECT_TRUE(m_reporter->reports.empty());
}
