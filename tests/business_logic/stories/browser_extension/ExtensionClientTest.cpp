// The bridge end to end: the local WebSocket server with the request
// dispatcher over a real unlocked personal engine, spoken to by an independent
// client (tests/tools/extension_client.py, written from the wire description
// only) run as a child process while the event loop runs.

#include "business_logic/platform_and_web_services/socket_server/SocketServer.h"
#include "business_logic/services/foundation/AppTimer.h"
#include "business_logic/stories/browser_extension/BrowserExtensionBridge.h"
#include "business_logic/stories/browser_extension/HandleBrowserExtensionMessages.h"
#include "business_logic/stories/browser_extension/browser_extension_config/BrowserExtensionConfigStories.h"
#include "business_logic/stories/perso_vault/PersoItemTestFixture.h"
#include "tessaryn_core_linux/TessarynCoreLinux.h"

#include "support/TestArgon2Costs.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace extensionclienttest {

using namespace itemtest;

const QString kTotpSecret = QStringLiteral("JBSWY3DPEHPK3PXP");

// The set-up's proof window counts real time from the moment the secret is
// sent, and the client then derives its key at the real costs (256 MiB): on a
// loaded machine under the sanitizers that can pass ten seconds. While it
// lives, the window is a minute; every other timer keeps its interval.
class LongerProofWindow {
public:
    LongerProofWindow() {
        m_previous = setAppTimerFactory([](std::chrono::milliseconds interval, AppTimer::Mode mode,
                                           std::function<void()> onTimeout) -> std::unique_ptr<AppTimer> {
            if (interval == BrowserExtensionConfigStories::setupProofWindow()) interval = std::chrono::minutes(1);
            return std::make_unique<RealTimer>(interval, mode, std::move(onTimeout));
        });
    }
    ~LongerProofWindow() { setAppTimerFactory(std::move(m_previous)); }

private:
    class RealTimer final : public AppTimer {
    public:
        RealTimer(std::chrono::milliseconds interval, Mode mode, std::function<void()> onTimeout) {
            m_timer.setSingleShot(mode == Mode::singleShot);
            m_timer.setInterval(interval);
            QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [callback = std::move(onTimeout)] {
                if (callback) callback();
            });
            m_timer.start();
        }
        bool isActive() const override { return m_timer.isActive(); }

    private:
        QTimer m_timer;
    };
    AppTimerFactory m_previous;
};

bool clientModulesPresent() {
    static const bool present = [] {
        QProcess probe;
        probe.start(QStringLiteral(TESSARYN_TEST_PYTHON),
                    {QStringLiteral("-c"), QStringLiteral("import websockets, nacl, cryptography")});
        return probe.waitForFinished(20000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
    }();
    return present;
}

class ExtensionClientTest : public PersoItemTest {
protected:
    void SetUp() override {
        PersoItemTest::SetUp();
        if (!clientModulesPresent()) GTEST_SKIP() << "python3-websockets, python3-nacl or python3-cryptography missing";
        TessarynCoreLinux::registerWith();
        TotpUrlDescriptor totp;
        totp.secret = kTotpSecret;
        engine = itemEngine({InternetAccountCreationEvent{QStringLiteral("3_5"), QStringLiteral("Site"),
                                                          {QStringLiteral("https://site.example")}, QStringLiteral("me"),
                                                          QStringLiteral("k7#Vq9!zP2@wL5$x"), std::nullopt, totp,
                                                          QStringLiteral("0_0"), kEngineTestDate}});
        vaultListOrchestrator().resetForTests();
        PersistableVaultList list = PersistableVaultList::empty();
        list.persoVaultList = {{1, QStringLiteral("Perso")}, {2, QStringLiteral("Locked")}};
        list.nextVaultIndex = 3;
        vaultListOrchestrator().setRawVaultList(list);
        vaultListOrchestrator().persoVaultOrchestrators[1] = engine;
        vaultListOrchestrator().persoVaultOrchestrators[2] = PersoVaultEngine::virgin({2, QStringLiteral("Locked")});
        vaultListOrchestrator().recomputeState();

        server = std::make_shared<SocketServer>(
            QStringList{QStringLiteral("chrome-extension"), QStringLiteral("moz-extension"), QStringLiteral("safari-web-extension")});
        registerBrowserExtensionBridge(server);
        testsupport::runTask(server->initOnMainThread(handleBrowserExtensionMessages, nullptr, nullptr));
        ASSERT_TRUE(server->port().has_value());
    }
    void TearDown() override {
        unregisterBrowserExtensionBridge();
        server.reset();
        vaultListOrchestrator().resetForTests();
        engine.reset();
        TessarynCorePlatform::setInstance(nullptr);
        PersoItemTest::TearDown();
    }

    // Runs a scenario of the client; its exit code and report.
    std::pair<int, Json> run(const QString& scenario, const QString& session, const QByteArray& key,
                             const QStringList& more = {}) {
        QProcess client;
        client.start(QStringLiteral(TESSARYN_TEST_PYTHON),
                     QStringList{QStringLiteral(TESSARYN_EXTENSION_CLIENT), QStringLiteral("--port"), QString::number(*server->port()),
                      QStringLiteral("--session"), session, QStringLiteral("--key"), QString::fromLatin1(key.toBase64()),
                      QStringLiteral("--scenario"), scenario, QStringLiteral("--vault"), QStringLiteral("1"),
                      QStringLiteral("--account"), QStringLiteral("3_5"), QStringLiteral("--totp-secret"), kTotpSecret} + more);
        testsupport::spinUntil([&] { return client.state() == QProcess::NotRunning; });
        const QByteArray out = client.readAllStandardOutput().trimmed();
        Json report;
        try {
            report = parseJson(out.split('\n').last().toStdString());
        } catch (...) {
            report = Json{{"unreadable", out.toStdString()}, {"stderr", client.readAllStandardError().toStdString()}};
        }
        return {client.exitStatus() == QProcess::NormalExit ? client.exitCode() : -1, report};
    }

    std::shared_ptr<PersoVaultEngine> engine;
    std::shared_ptr<SocketServer> server;
};

TEST_F(ExtensionClientTest, AQuickSessionListsReadsCreatesUpdatesAndReceivesTheRefresh) {
    const QByteArray key = TessarynCryptographyV2::generateSecureRandomBytes(32);
    server->authorizeSessionDirectly(key, QStringLiteral("py-session"));
    const auto [code, report] = run(QStringLiteral("session"), QStringLiteral("py-session"), key);
    EXPECT_EQ(code, 0) << compactJson(report);
    EXPECT_EQ(report.value("vaults", Json()), (Json::array({Json::array({1, false}), Json::array({2, true})})));
    const std::vector<Json> sent = serverJson();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].at("name"), "client.example");
    EXPECT_EQ(sent[0].at("urls"), Json::array({"https://client.example:8443"}));
    EXPECT_EQ(sent[1].at("login"), "py-login");
}

// The strengthened set-up at the real costs: the link reaches a fake browser
// program, the code reaches the client as a user would type it.
TEST_F(ExtensionClientTest, TheStrengthenedHandshakePairsAClientThatThenReadsCredentials) {
    const testsupport::ProductionArgon2Costs realCosts;
    const LongerProofWindow longerWindow;
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    const QString linkFile = bin.filePath(QStringLiteral("link"));
    {
        QFile browser(bin.filePath(QStringLiteral("firefox")));
        ASSERT_TRUE(browser.open(QIODevice::WriteOnly));
        browser.write("#!/bin/sh\nprintf '%s' \"$1\" > '" + QFile::encodeName(linkFile) + "'\n");
        browser.close();
        browser.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    const QByteArray previousPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin.path()));
    QString code;
    int successes = 0;
    testsupport::runTask(BrowserExtensionConfigStories::browserSecureSetupInit(
        BrowserApp::firefox, [&](QString c) { code = c; }, nullptr, [&] { ++successes; }));
    testsupport::runTask(BrowserExtensionConfigStories::browserSecureSetupOpenBrowser(nullptr, nullptr));
    qputenv("PATH", previousPath);
    ASSERT_TRUE(QFile::exists(linkFile));

    const auto [exitCode, report] = run(QStringLiteral("secure-setup"), QStringLiteral("-"), QByteArray(32, '\0'),
                                    {QStringLiteral("--link-file"), linkFile, QStringLiteral("--code"), code});
    EXPECT_EQ(exitCode, 0) << compactJson(report);
    EXPECT_EQ(successes, 1);
    EXPECT_EQ(BrowserExtensionConfigStories::setupCurrentStepNotifier().value(), BrowserSetupSteps::done);
    EXPECT_TRUE(report.contains("credentials")) << compactJson(report);
    BrowserExtensionConfigStories::resetForTests();
}

TEST_F(ExtensionClientTest, ASixtyFourByteKeySpeaksFormatK001) {
    const QByteArray key = TessarynCryptographyV2::generateSecureRandomBytes(64);
    server->authorizeSessionDirectly(key, QStringLiteral("safari-session"));
    const auto [code, report] = run(QStringLiteral("k001"), QStringLiteral("safari-session"), key);
    EXPECT_EQ(code, 0) << compactJson(report);
}

TEST_F(ExtensionClientTest, RefusalsCloseOnlyTheOffendingConnection) {
    const QByteArray key = TessarynCryptographyV2::generateSecureRandomBytes(32);
    server->authorizeSessionDirectly(key, QStringLiteral("s"));
    for (const char* scenario : {"foreign-origin", "unknown-session", "replay", "altered", "malformed", "huge"}) {
        SCOPED_TRACE(scenario);
        const auto [code, report] = run(QString::fromLatin1(scenario), QStringLiteral("s"), key);
        EXPECT_EQ(code, 0) << compactJson(report);
        EXPECT_TRUE(server->isSessionKeyed(QStringLiteral("s")));
    }
    EXPECT_TRUE(serverJson().empty());
}

}  // namespace extensionclienttest
