// Pairing of browser extensions: the quick and the strengthened set-up, the
// remembered sessions across a restart, disconnection, and the set-up
// preferences that decide what is remembered.

#include "business_logic/stories/browser_extension/browser_extension_config/BrowserExtensionConfigStories.h"

#include "business_logic/business_state/exceptions/PlatformExceptions.h"
#include "business_logic/business_state/vault_list/FakeVaultOrchestrators.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/BrowserExtensionUnsafeConfigPersistor.h"
#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/PreferencePersistors.h"
#include "business_logic/platform_and_web_services/socket_server/SocketServer.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "business_logic/services/foundation/ServiceRegistry.h"
#include "business_logic/stories/browser_extension/BrowserExtensionBridge.h"
#include "business_logic/stories/browser_extension/CacheDeviceSocketPort.h"
#include "business_logic/stories/browser_extension/browser_setup_preference_by_vault/BrowserSetupPreferenceByVault.h"

#include "business_logic/platform_and_web_services/local_filesystem/LocalFilesTestDirectory.h"
#include "support/AsyncTestSupport.h"
#include "support/FakeAppTimers.h"
#include "support/MemorySessionSecretStore.h"
#include "support/PrivateSecretService.h"
#include "support/RawSodiumFormats.h"
#include "support/RecordingErrorReporter.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <QUuid>
#include <QWebSocket>

#include <gtest/gtest.h>

namespace {

using testsupport::runTask;
using namespace testsupport::rawsodium;
using Stories = BrowserExtensionConfigStories;

const QStringList kOrigins{QStringLiteral("chrome-extension"), QStringLiteral("moz-extension")};

// Base of the pairing tests: settings live in a test directory, secrets in a memory store, and the
// server is real and reached over a local WebSocket. SetUp starts no server, because some tests
// must first prepare stored sessions or leave the server silent; they call startBridge when ready.
class PairingTest : public localfilestest::LocalFilesTestDirectory {
protected:
    // The stories, the preferences and the vault list keep process-wide state, so each is reset
    // here or a previous test's sessions would show up in this one.
    void SetUp() override {
        LocalFilesTestDirectory::SetUp();
        TessarynCryptographyV2::initSync();
        vaultListOrchestrator().resetForTests();
        resetBrowserSetupPreferencesForTests();
        Stories::resetForTests();
    }
    // Events are drained first, while the server and the registrations still exist, so that work
    // in flight can end. The registrations go before the fixture drops its own reference to the
    // server.
    void TearDown() override {
        testsupport::drainEvents();
        Stories::resetForTests();
        resetBrowserSetupPreferencesForTests();
        unregisterBrowserExtensionBridge();
        ServiceRegistry::instance().unregisterService<BrowserExtensionPortCache>();
        server.reset();
        LocalFilesTestDirectory::TearDown();
    }
    // A server started by the bridge's start.
    void startBridge() {
        // Registration has to precede the start: startServerSocket takes no argument and works
        // with the registered server. The assertion returns from this helper alone, not from the
        // calling test.
        server = std::make_shared<SocketServer>(kOrigins);
        registerBrowserExtensionBridge(server);
        runTask(Stories::startServerSocket());
        ASSERT_TRUE(server->port().has_value());
    }
    // What an extension would read from the set-up link, with the key already decoded to raw
    // bytes.
    struct Quick {
        QString link;
        QString sessionId;
        QByteArray key;
    };
    Quick quickSetUp(BrowserApp browser) {
        Quick quick;
        bool missing = false;
        bool failed = false;
        // The callbacks are, in order, failure, extension connected, no listening server, and link
        // ready. The second is null here, so a test that needs the connection signal calls the
        // story itself.
        runTask(Stories::getBrowserQuickSetupUrl(
            browser, [&] { failed = true; }, nullptr, [&] { missing = true; }, [&](QString link) { quick.link = link; }));
        EXPECT_FALSE(missing);
        EXPECT_FALSE(failed);
        const QUrlQuery query{QUrl(quick.link)};
        quick.sessionId = query.queryItemValue(QStringLiteral("sessionId"), QUrl::FullyDecoded);
        // Full decoding matters before the base64 step. A "%3D" left in place would lose its "%"
        // and have "3D" read as two base64 characters, giving a wrong key.
        quick.key = QByteArray::fromBase64(query.queryItemValue(QStringLiteral("key"), QUrl::FullyDecoded).toLatin1());
        return quick;
    }
    // A remembered firefox session "remembered"; then a new run whose secret
    // store holds every answer at storeAnswers, its bridge started once the
    // wait for the store ran out.
    void startWithRememberedSessionAndSilentStore(const QString& key, testsupport::Gate& storeAnswers) {
        // Done before the store is put on hold, because saving the session also writes its key to
        // that store.
        runTask(BrowserExtensionUnsafeConfigPersistor::setCache(50999, {{QStringLiteral("remembered"), key, BrowserApp::firefox}}));
        // Both in-memory copies are dropped so that the next start has to read the settings and
        // the secrets again, as a new process would.
        SimpleStorage::forgetCachedMap();
        BrowserExtensionUnsafeConfigPersistor::forgetKnownItems();
        secrets->hold = &storeAnswers;
        // Local to this helper: the fake timers stand in for the real ones during the start and
        // are gone when it returns.
        testsupport::FakeAppTimers timers;
        server = std::make_shared<SocketServer>(kOrigins);
        registerBrowserExtensionBridge(server);
        // The task begins running at once and suspends on the held store. It is kept rather than
        // passed to runTask, which would wait for an end that needs the timer fired below.
        QCoro::Task<> starting = Stories::startServerSocket();
        // The single active timer is the sign that the start has reached its wait for the store.
        // The 20 seconds merely bound the polling.
        ASSERT_TRUE(QTest::qWaitFor([&] { return timers.activeCount() == 1; }, 20000));
        EXPECT_EQ(timers.active(0)->interval, Stories::secretStoreWaitAtStart());
        testsupport::drainEvents();
        // The server does not listen while the start is waiting, so no extension can connect
        // before the wait is settled.
        EXPECT_FALSE(server->port().has_value());
        // Stands for the time limit passing. The gate is still closed, so the start goes on
        // without the keys.
        timers.fire(timers.active(0));
        runTask(std::move(starting));
        ASSERT_TRUE(server->port().has_value());
    }
    // Reads what is really on disk: the cached map is forgotten first. An empty result means that
    // the entry was deleted, which differs from an entry with no sessions.
    std::optional<Json> storedCache() {
        SimpleStorage::forgetCachedMap();
        return runTask(SimpleStorage::get<Json>(QStringLiteral("BROWSER_EXTENSION_QUICK_MODE_CACHE")));
    }
    // Keeps the stored order, which some tests compare. A missing cache gives an empty list, so a
    // check for emptiness here does not prove the deletion.
    static QStringList cachedIds(const std::optional<Json>& cache) {
        QStringList ids;
        if (!cache) return ids;
        for (const Json& s : cache->at("authorizedSessions")) ids.append(QString::fromStdString(s.at("sessionId").get<std::string>()));
        return ids;
    }

    ScopedRecordingReporter reporter;
    testsupport::ScopedMemorySecretStore secrets;
    std::shared_ptr<SocketServer> server;
};

// One request over the bridge, encrypted with the session's key (formatK002).
std::optional<Json> askOverBridge(int port, const QString& sessionId, const QByteArray& key) {
    // Returns nothing in three cases: the connection closes before a reply, the reply has no
    // encryptedResponse, or the response does not open with this key. A value therefore proves
    // that both ends hold the same key.
    QWebSocket socket(QStringLiteral("chrome-extension://pairing"));
    std::optional<Json> reply;
    bool closed = false;
    QObject::connect(&socket, &QWebSocket::textMessageReceived,
                     [&](const QString& text) { reply = parseJson(text.toStdString()); });
    QObject::connect(&socket, &QWebSocket::disconnected, [&] { closed = true; });
    // The request is sent from the connected handler, and the handlers are attached before open,
    // so neither the connection nor a quick reply can be missed.
    QObject::connect(&socket, &QWebSocket::connected, [&] {
        const Json frame{{"sessionId", sessionId.toStdString()},
                         {"requestId", 1},
                         {"encryptedRequest", rawSealK002(R"({"action":"isUnlocked"})", key).toStdString()}};
        socket.sendTextMessage(QString::fromStdString(compactJson(frame)));
    });
    // The session id appears in the path as well as in the frame.
    socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/%2").arg(port).arg(sessionId)));
    testsupport::spinUntil([&] { return reply.has_value() || closed; });
    // Ends the connection at once, so each call uses a connection of its own and leaves none open
    // for the next check.
    socket.abort();
    if (!reply || !reply->contains("encryptedResponse")) return std::nullopt;
    const auto clear = rawOpenK002(QByteArray::fromStdString(reply->at("encryptedResponse").get<std::string>()), key);
    if (!clear) return std::nullopt;
    return parseJson(clear->toStdString());
}

// An extension's connection kept open: its requests, and how the server
// closed it.
class OpenExtension {
public:
    // The handlers capture this, so the object must stay where it was built. The constructor
    // returns once the socket is connected or closed; a caller learns which from closed or from
    // the first ask().
    OpenExtension(int port, QString sessionId, QByteArray key)
        : m_socket(QStringLiteral("chrome-extension://pairing")), m_sessionId(std::move(sessionId)), m_key(std::move(key)) {
        QObject::connect(&m_socket, &QWebSocket::textMessageReceived,
                         [this](const QString& text) { m_reply = parseJson(text.toStdString()); });
        QObject::connect(&m_socket, &QWebSocket::connected, [this] { m_connected = true; });
        QObject::connect(&m_socket, &QWebSocket::disconnected, [this] { closed = true; });
        m_socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/%2").arg(port).arg(m_sessionId)));
        testsupport::spinUntil([this] { return m_connected || closed; });
    }
    // One request; whether an encrypted answer came back.
    bool ask() {
        // The previous reply is cleared first, otherwise a second call would count the old answer
        // as its own. Request ids rise by one: 1, then 2.
        m_reply.reset();
        const Json frame{{"sessionId", m_sessionId.toStdString()},
                         {"requestId", ++m_requestId},
                         {"encryptedRequest", rawSealK002(R"({"request":"ping"})", m_key).toStdString()}};
        m_socket.sendTextMessage(QString::fromStdString(compactJson(frame)));
        // Waiting for the close too lets a revoked session end in false instead of waiting for a
        // reply that will not come.
        testsupport::spinUntil([this] { return m_reply.has_value() || closed; });
        return m_reply && m_reply->contains("encryptedResponse");
    }
    // Returns straight away when the close was already seen.
    void waitClosed() { testsupport::spinUntil([this] { return closed; }); }
    int closeCode() const { return static_cast<int>(m_socket.closeCode()); }
    QString closeReason() const { return m_socket.closeReason(); }

    // Public because tests also check that a connection was left open.
    bool closed = false;

private:
    QWebSocket m_socket;
    QString m_sessionId;
    QByteArray m_key;
    bool m_connected = false;
    std::optional<Json> m_reply;
    int64_t m_requestId = 0;
};

TEST_F(PairingTest, AQuickSetUpKeysTheServerRemembersTheSessionAndHandsALinkWithTheEncodedKey) {
    // The whole quick path in one run: link, key on the server, answer over the socket, list of
    // browsers, settings and secret store, then the deletion of all that is remembered.
    startBridge();
    const Quick quick = quickSetUp(BrowserApp::firefox);

    const QUrl url(quick.link);
    EXPECT_EQ(url.path(), QStringLiteral("/browser-channel-setup"));
    // The names are compared as a list, so their order in the link is checked along with their
    // presence.
    QStringList keys;
    for (const auto& [k, v] : QUrlQuery(url).queryItems()) keys.append(k);
    EXPECT_EQ(keys, (QStringList{QStringLiteral("port"), QStringLiteral("sessionId"), QStringLiteral("browser"),
                                 QStringLiteral("key"), QStringLiteral("deviceUuid")}));
    EXPECT_EQ(QUrlQuery(url).queryItemValue(QStringLiteral("browser")), QStringLiteral("firefox"));
    // "+", "/" and "=" of the base64 key travel percent-encoded.
    const QString rawKey = quick.link.section(QStringLiteral("&key="), 1).section(u'&', 0, 0);
    // rawKey is cut out of the link's text, not taken from QUrlQuery, so no decoding can hide an
    // unescaped character.
    EXPECT_FALSE(rawKey.contains(u'+') || rawKey.contains(u'/') || rawKey.contains(u'='));
    // 32 bytes are ten groups of three and two left over, so their base64 text has 44 characters
    // and ends with a single "=", written "%3D".
    EXPECT_TRUE(rawKey.endsWith(QStringLiteral("%3D")));
    ASSERT_EQ(quick.key.size(), 32);

    // The server knows the key before any extension has connected; the request that follows then
    // succeeds on its first try.
    EXPECT_TRUE(server->isSessionKeyed(quick.sessionId));
    EXPECT_TRUE(askOverBridge(*server->port(), quick.sessionId, quick.key).has_value());
    EXPECT_EQ(Stories::authorizedBrowserChannelsNotifier().value(),
              (AuthorizedBrowserChannels{{BrowserApp::firefox, quick.sessionId}}));

    // What is remembered is split: the session id is in the settings, the key in the secret store.
    // The last check makes sure that the key's text did not slip into settings.json.
    EXPECT_EQ(cachedIds(storedCache()), QStringList{quick.sessionId});
    EXPECT_EQ(secrets->items.value(quick.sessionId), QString::fromLatin1(quick.key.toBase64()));
    EXPECT_FALSE(readBytes(QStringLiteral("settings.json")).contains(quick.key.toBase64()));

    // Safari's sessions get a 64-byte key.
    EXPECT_EQ(quickSetUp(BrowserApp::safari).key.size(), 64);

    // The strengthened mode chosen: the next recomputation deletes the cache.
    _setBrowserSetupPreferencesForVault(kPersoBrowserSetupPreferencesKey, BrowserSetupPreferences{false, true});
    // Two sessions are remembered by now, firefox and safari. The empty store shows that the
    // recomputation removes the keys as well as the list in the settings.
    runTask(Stories::recomputeAndPersistOrDeleteUnsafeConfig());
    EXPECT_FALSE(storedCache().has_value());
    EXPECT_TRUE(secrets->items.isEmpty());
}

TEST_F(PairingTest, WithoutAListeningServerAQuickSetUpCreatesNoSession) {
    // Registered but not started, so the server has no port to put in a link. The story reports
    // this through its own callback, and no link or listed browser results.
    server = std::make_shared<SocketServer>(kOrigins);
    registerBrowserExtensionBridge(server);
    bool missing = false;
    bool ready = false;
    runTask(Stories::getBrowserQuickSetupUrl(BrowserApp::firefox, nullptr, nullptr, [&] { missing = true; },
                                             [&](QString) { ready = true; }));
    EXPECT_TRUE(missing);
    EXPECT_FALSE(ready);
    EXPECT_TRUE(Stories::authorizedBrowserChannelsNotifier().value().empty());
}

TEST_F(PairingTest, ARestartRestoresTheRememberedSessionsAndListsAReplacedOneAsUnidentified) {
    const QString keyA = TessarynCryptographyV2::generateRandomSecretKey();
    const QString keyB = TessarynCryptographyV2::generateRandomSecretKey();
    const QString keyC = TessarynCryptographyV2::generateRandomSecretKey();
    // Two sessions share one browser, and the order decides between them: "later" comes second and
    // takes firefox's place, while "earlier" moves to the unidentified list.
    runTask(BrowserExtensionUnsafeConfigPersistor::setCache(
        50999, {{QStringLiteral("earlier"), keyA, BrowserApp::firefox},
                {QStringLiteral("later"), keyB, BrowserApp::firefox},
                {QStringLiteral("lost"), keyC, BrowserApp::googlechrome}}));
    // Leaves "lost" in the settings without its key, so the start can neither key it nor list it.
    secrets->items.remove(QStringLiteral("lost"));
    // Makes the start read the settings from disk instead of the map left by setCache.
    SimpleStorage::forgetCachedMap();

    startBridge();
    EXPECT_EQ(Stories::authorizedBrowserChannelsNotifier().value(),
              (AuthorizedBrowserChannels{{BrowserApp::firefox, QStringLiteral("later")}}));
    EXPECT_EQ(Stories::authorizedUnknownChannelsNotifier().value(), QStringList{QStringLiteral("earlier")});
    // Being unidentified concerns the display alone: "earlier" is still keyed and still answers,
    // which is why the user must be able to disconnect it.
    EXPECT_TRUE(server->isSessionKeyed(QStringLiteral("earlier")));
    EXPECT_TRUE(server->isSessionKeyed(QStringLiteral("later")));
    EXPECT_FALSE(server->isSessionKeyed(QStringLiteral("lost")));
    EXPECT_TRUE(askOverBridge(*server->port(), QStringLiteral("earlier"), QByteArray::fromBase64(keyA.toLatin1())));

    // The unidentified one can be disconnected.
    runTask(Stories::storyDisconnectUnknownBrowser(QStringLiteral("earlier")));
    EXPECT_FALSE(server->isSessionKeyed(QStringLiteral("earlier")));
    // The disconnection also rewrote the cache, which drops "earlier" and, with it, the keyless
    // "lost".
    EXPECT_EQ(cachedIds(storedCache()), QStringList{QStringLiteral("later")});
}

TEST_F(PairingTest, ASecretStoreThatDoesNotAnswerHoldsTheStartOnlyUntilTheTimeLimit) {
    const QString rememberedKey = TessarynCryptographyV2::generateRandomSecretKey();
    testsupport::Gate storeAnswers;
    startWithRememberedSessionAndSilentStore(rememberedKey, storeAnswers);
    // A failed assertion in the helper returns from the helper only, so the test has to stop
    // itself before it uses a server that may have no port.
    if (HasFatalFailure()) return;
    // Taken after the helper, whose setCache already wrote the remembered key. The difference at
    // the end therefore counts this test's writes alone.
    const int writesBefore = secrets->writes;
    EXPECT_FALSE(server->isSessionKeyed(QStringLiteral("remembered")));
    EXPECT_TRUE(Stories::authorizedBrowserChannelsNotifier().value().empty());
    // A quick set-up meanwhile works, and leaves the cache as it is until the keys come.
    const Quick chrome = quickSetUp(BrowserApp::googlechrome);
    EXPECT_TRUE(askOverBridge(*server->port(), chrome.sessionId, chrome.key).has_value());
    // Saving now would replace the list with chrome's session and lose "remembered", whose key has
    // not arrived. The disk must still show the old list.
    EXPECT_EQ(cachedIds(storedCache()), QStringList{QStringLiteral("remembered")});

    // The store answers: the remembered session is keyed and listed first, and
    // the cache holds both; the remembered key is not written again.
    storeAnswers.open();
    // Nothing returns a task for the late keys, so the test watches the disk until both sessions
    // are there.
    testsupport::spinUntil([&] { return cachedIds(storedCache()).size() == 2; });
    EXPECT_EQ(cachedIds(storedCache()), (QStringList{QStringLiteral("remembered"), chrome.sessionId}));
    EXPECT_EQ(Stories::authorizedBrowserChannelsNotifier().value(),
              (AuthorizedBrowserChannels{{BrowserApp::firefox, QStringLiteral("remembered")},
                                         {BrowserApp::googlechrome, chrome.sessionId}}));
    EXPECT_TRUE(askOverBridge(*server->port(), QStringLiteral("remembered"), QByteArray::fromBase64(rememberedKey.toLatin1())));
    // The one write is the key of the chrome session.
    EXPECT_EQ(secrets->writes - writesBefore, 1);
}

TEST_F(PairingTest, KeysThatComeAfterEverySessionWasForgottenAreDropped) {
    testsupport::Gate storeAnswers;
    startWithRememberedSessionAndSilentStore(TessarynCryptographyV2::generateRandomSecretKey(), storeAnswers);
    if (HasFatalFailure()) return;
    // The order is the point: forgetting begins while the store is still silent, and the keys are
    // released afterwards. Running the task to its end before opening the gate could wait on the
    // held store.
    QCoro::Task<> forgetting = Stories::disconnectAndForgetAllSessions();
    storeAnswers.open();
    runTask(std::move(forgetting));
    // Gives a late answer the chance to be handled before the checks, so that a session brought
    // back by it would be seen.
    testsupport::drainEvents();
    EXPECT_FALSE(server->isSessionKeyed(QStringLiteral("remembered")));
    EXPECT_TRUE(Stories::authorizedBrowserChannelsNotifier().value().empty());
    EXPECT_FALSE(storedCache().has_value());
    EXPECT_TRUE(secrets->items.isEmpty());
}

TEST_F(PairingTest, ARevocationOfASessionNoListHoldsWritesNothing) {
    // A real session is set up first, so there is a list, a secret and a settings file that an
    // unwanted write could alter.
    startBridge();
    const Quick quick = quickSetUp(BrowserApp::firefox);
    const int writes = secrets->writes;
    const int removes = secrets->removes;
    const QByteArray settings = readBytes(QStringLiteral("settings.json"));
    // Calls the hook the server uses to announce a revocation, each time with a new id that was
    // never keyed or listed. The counters and the bytes of the file must not move.
    for (int i = 0; i < 100; ++i) server->hooks.onSessionRevoked(QStringLiteral("never-listed-%1").arg(i));
    testsupport::drainEvents();
    EXPECT_EQ(secrets->writes, writes);
    EXPECT_EQ(secrets->removes, removes);
    EXPECT_EQ(readBytes(QStringLiteral("settings.json")), settings);
    EXPECT_EQ(Stories::authorizedBrowserChannelsNotifier().value(),
              (AuthorizedBrowserChannels{{BrowserApp::firefox, quick.sessionId}}));
}

TEST_F(PairingTest, DisconnectingABrowserRevokesItsSessionAndForgetsIt) {
    startBridge();
    const Quick firefox = quickSetUp(BrowserApp::firefox);
    const Quick chrome = quickSetUp(BrowserApp::googlechrome);

    // Removing one browser must leave the other one's entry in the cache.
    runTask(Stories::storyDisconnectBrowser(BrowserApp::firefox));
    EXPECT_FALSE(server->isSessionKeyed(firefox.sessionId));
    EXPECT_EQ(cachedIds(storedCache()), QStringList{chrome.sessionId});
    // The extension still has its old key, but the server has forgotten it, so no encrypted answer
    // comes back.
    const auto refused = askOverBridge(*server->port(), firefox.sessionId, firefox.key);
    EXPECT_FALSE(refused.has_value());

    // With the last session gone the cache entry itself is deleted, not saved as an empty list.
    runTask(Stories::disconnectAndForgetAllSessions());
    EXPECT_FALSE(server->isSessionKeyed(chrome.sessionId));
    EXPECT_TRUE(Stories::authorizedBrowserChannelsNotifier().value().empty());
    EXPECT_FALSE(storedCache().has_value());
    EXPECT_TRUE(secrets->items.isEmpty());
}

TEST_F(PairingTest, DisconnectingClosesTheOpenConnectionsWithRevoked) {
    startBridge();
    const Quick firefox = quickSetUp(BrowserApp::firefox);
    const Quick chrome = quickSetUp(BrowserApp::googlechrome);
    // The connections are opened one after the other, and openSessions lists them in that order.
    OpenExtension firefoxExtension(*server->port(), firefox.sessionId, firefox.key);
    OpenExtension chromeExtension(*server->port(), chrome.sessionId, chrome.key);
    // An encrypted answer shows that each connection is in use with its key before anything is
    // disconnected.
    ASSERT_TRUE(firefoxExtension.ask());
    ASSERT_TRUE(chromeExtension.ask());
    EXPECT_EQ(Stories::openSessions().value(), (QStringList{firefox.sessionId, chrome.sessionId}));

    // One browser: its connection only.
    runTask(Stories::storyDisconnectBrowser(BrowserApp::firefox));
    // The close travels over the socket, so it may arrive after the story's task has ended; the
    // code and reason are read once it is in.
    firefoxExtension.waitClosed();
    // Codes from 4000 to 4999 are left to applications by the WebSocket protocol. The extension
    // can tell a revocation from an ordinary loss of connection by this one.
    EXPECT_EQ(firefoxExtension.closeCode(), 4002);
    EXPECT_EQ(firefoxExtension.closeReason(), QStringLiteral("revoked"));
    EXPECT_FALSE(chromeExtension.closed);
    // An open socket alone would not prove that the session is still keyed; a new answer does.
    EXPECT_TRUE(chromeExtension.ask());
    EXPECT_EQ(Stories::openSessions().value(), QStringList{chrome.sessionId});

    // Every browser.
    runTask(Stories::disconnectAndForgetAllSessions());
    chromeExtension.waitClosed();
    EXPECT_EQ(chromeExtension.closeCode(), 4002);
    EXPECT_EQ(chromeExtension.closeReason(), QStringLiteral("revoked"));
    EXPECT_TRUE(Stories::openSessions().value().isEmpty());
}

TEST_F(PairingTest, AnUnlistedBrowserIsListedAsUnidentifiedOnceItsExtensionConnects) {
    startBridge();
    int connected = 0;
    Quick quick;
    // Called directly because quickSetUp leaves the connection callback null, and this test counts
    // its calls.
    runTask(Stories::getBrowserQuickSetupUrl(
        BrowserApp::unknown, nullptr, [&] { ++connected; }, nullptr, [&](QString link) { quick.link = link; }));
    const QUrlQuery query{QUrl(quick.link)};
    quick.sessionId = query.queryItemValue(QStringLiteral("sessionId"), QUrl::FullyDecoded);
    quick.key = QByteArray::fromBase64(query.queryItemValue(QStringLiteral("key"), QUrl::FullyDecoded).toLatin1());
    EXPECT_EQ(query.queryItemValue(QStringLiteral("browser")), QStringLiteral("unknown"));
    // The key is in place although no list shows the session yet: the server needs it to recognise
    // the extension's first request.
    ASSERT_TRUE(server->isSessionKeyed(quick.sessionId));
    // Nothing is listed before the extension proves the key.
    EXPECT_EQ(connected, 0);
    EXPECT_TRUE(Stories::authorizedBrowserChannelsNotifier().value().empty());
    EXPECT_TRUE(Stories::authorizedUnknownChannelsNotifier().value().isEmpty());

    // Another session's connection does not trigger the watcher.
    const Quick firefox = quickSetUp(BrowserApp::firefox);
    // A working connection of another browser comes first, to show that the watcher compares
    // session ids.
    EXPECT_TRUE(askOverBridge(*server->port(), firefox.sessionId, firefox.key).has_value());
    EXPECT_EQ(connected, 0);

    // A request that opens with the right key is what identifies the session. The listing follows
    // through events, hence the drain.
    EXPECT_TRUE(askOverBridge(*server->port(), quick.sessionId, quick.key).has_value());
    testsupport::drainEvents();
    EXPECT_EQ(connected, 1);
    EXPECT_EQ(Stories::authorizedUnknownChannelsNotifier().value(), QStringList{quick.sessionId});
    EXPECT_TRUE(cachedIds(storedCache()).contains(quick.sessionId));

    // The watcher is one-shot: a reconnection lists nothing twice.
    EXPECT_TRUE(askOverBridge(*server->port(), quick.sessionId, quick.key).has_value());
    testsupport::drainEvents();
    EXPECT_EQ(connected, 1);
    EXPECT_EQ(Stories::authorizedUnknownChannelsNotifier().value(), QStringList{quick.sessionId});
}

// ---- opening a browser that fails ----

class OpeningBrowserTest : public PairingTest {
protected:
    // PATH is cut down to one empty temporary directory, so a program looked up there by name can
    // only be one the test has written. The earlier value is saved first for TearDown.
    void SetUp() override {
        PairingTest::SetUp();
        ASSERT_TRUE(bin.isValid());
        previousPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin.path()));
    }
    // PATH belongs to the whole process and has to be restored for the tests that follow.
    void TearDown() override {
        qputenv("PATH", previousPath);
        PairingTest::TearDown();
    }
    // Writes an executable script named firefox. It works with the reduced PATH because the shell
    // is given by its absolute path and the bodies use just redirections and shell built-ins.
    // Closing the file flushes it before it can be run.
    void fakeFirefox(const QByteArray& body) {
        QFile file(bin.filePath(QStringLiteral("firefox")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + body + "\n");
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    QTemporaryDir bin;
    QByteArray previousPath;
};

TEST_F(OpeningBrowserTest, AFailingBrowserEndsTheStrengthenedSetUpInErrorWithItsMessage) {
    startBridge();
    // The script leaves "boom" on its standard error and ends with code 3; both must come back in
    // the exception.
    fakeFirefox("printf boom >&2; exit 3");
    // Opening the browser depends on a set-up already begun, which provides the link to open.
    runTask(Stories::browserSecureSetupInit(BrowserApp::firefox, nullptr, nullptr, nullptr));
    int calls = 0;
    QString standardError;
    std::optional<int> exitCode;
    runTask(Stories::browserSecureSetupOpenBrowser(
        [&](const TessarynException* error) {
            ++calls;
            // With another kind of error the text stays empty and the exit code unset, so the
            // checks below also verify the exception's type.
            if (const auto* cannot = dynamic_cast<const CannotOpenBrowser*>(error)) {
                standardError = cannot->standardError();
                exitCode = cannot->exitCode();
            }
        },
        nullptr));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(standardError, QStringLiteral("boom"));
    EXPECT_EQ(exitCode, 3);
    // The failure reaches three places: the caller's callback once, the step shown by the page,
    // and the error reporter.
    EXPECT_EQ(Stories::setupCurrentStepNotifier().value(), BrowserSetupSteps::errored);
    ASSERT_FALSE(reporter->reports.empty());
    EXPECT_EQ(reporter->reports.back().context,
              QStringLiteral("BrowserExtensionConfigStories.browserSecureSetupOpenBrowser"));
    // The code and the link's key never reach a log line.
    for (const QString& line : reporter->logs) EXPECT_FALSE(line.contains(QStringLiteral("key="))) << line.toStdString();
}

TEST_F(OpeningBrowserTest, AFailingBrowserOfTheQuickSetUpIsReportedWithoutTheLinksKey) {
    startBridge();
    // A browser that quotes what it could not open.
    fakeFirefox("printf 'cannot open %s' \"$1\" >&2; exit 3");
    const Quick quick = quickSetUp(BrowserApp::firefox);
    runTask(Stories::storyOpenQuickSetupUrl(BrowserApp::firefox, quick.link));
    ASSERT_FALSE(reporter->reports.empty());
    EXPECT_EQ(reporter->reports.back().context, QStringLiteral("storyOpenQuickSetupUrl"));
    // The key is looked for in two forms, as the link's query gives it and as plain base64, since
    // a message could carry either.
    const QString encodedKey = QUrlQuery(QUrl(quick.link)).queryItemValue(QStringLiteral("key"));
    for (const auto& report : reporter->reports) {
        EXPECT_FALSE(report.message.contains(encodedKey)) << report.message.toStdString();
        EXPECT_FALSE(report.message.contains(QString::fromLatin1(quick.key.toBase64()))) << report.message.toStdString();
    }
    for (const QString& line : reporter->logs) EXPECT_FALSE(line.contains(encodedKey)) << line.toStdString();
    // The session stays usable: the user may copy the link instead.
    EXPECT_TRUE(server->isSessionKeyed(quick.sessionId));
}

// ---- the strengthened set-up, driven through the server's hooks ----

class SecureSetUpTest : public PairingTest {
protected:
    // The subscription is made after the bridge has started and records changes from then on; the
    // recorded steps begin with generatingSecrets, without the initial notStarted.
    void SetUp() override {
        PairingTest::SetUp();
        startBridge();
        subscription = Stories::setupCurrentStepNotifier().subscribe([this](const BrowserSetupSteps& s) { steps.push_back(s); });
    }
    // The set-up started for browser, its link given out; the session id.
    QString begin(BrowserApp browser = BrowserApp::firefox) {
        // The code reaches the test through the first callback and the link through a separate
        // call, just as the user sees the code apart from the link.
        runTask(Stories::browserSecureSetupInit(
            browser, [this](QString c) { code = c; }, [this] { ++errors; }, [this] { ++successes; }));
        const std::optional<QString> link = Stories::getBrowserRedirectUrlToCopyForSecureSetup(nullptr);
        EXPECT_TRUE(link.has_value());
        // Without a link the id comes back empty after the failed expectation, so nothing is read
        // from an empty optional.
        return QUrlQuery(QUrl(link.value_or(QString()))).queryItemValue(QStringLiteral("sessionId"));
    }
    // The extension's first message: the channel key, opened as an extension does.
    std::optional<QByteArray> firstMessage(const QString& sessionId) {
        // The server gives its secret to a public key it is told here. No result means that the
        // message was refused, and the public key is then not registered.
        const std::optional<QString> secret = runTask(server->hooks.getSetupProtectedChannelSecret(sessionId, pair.publicKey));
        if (!secret) return std::nullopt;
        server->hooks.setExtensionPublicKey(pair.publicKey);
        // The channel key sits under two layers. The outer one opens with the extension's key
        // pair, the inner one with the code the user types, so neither is enough alone. begin()
        // must have run to provide the code.
        const auto protectedKey = rawOpenSealed(secret->toLatin1(), pair.publicKey.toLatin1(), pair.privateKey.toLatin1());
        EXPECT_TRUE(protectedKey.has_value());
        return rawOpen(protectedKey.value_or(QByteArray()), code.toUtf8());
    }
    std::optional<QByteArray> proof(const QString& sessionId, const QByteArray& channelKey, const QString& privateKey) {
        // The extension proves itself by sending its private key encrypted with the channel key.
        // An accepted proof returns the channel key, a refused one returns nothing.
        return runTask(server->hooks.checkExtensionPrivateKeyAndGetChannelKey(
            sessionId, QString::fromLatin1(rawSealK002(privateKey.toLatin1(), channelKey))));
    }

    // Time does not pass by itself in these tests: the limit on the proof expires when a test
    // fires the timer.
    testsupport::FakeAppTimers timers;
    // The extension's own key pair, new for each test because each test gets a new fixture.
    Base64KeyPair pair = TessarynCryptographyV2::generateEncryptionKeyPair();
    std::vector<BrowserSetupSteps> steps;
    // Declared after steps, so it is destroyed first and its callback cannot write into a vector
    // that is already gone.
    Subscription subscription;
    QString code;
    int errors = 0;
    int successes = 0;
};

TEST_F(SecureSetUpTest, TheExtensionsProofEndsTheSetUpWithoutRememberingTheSession) {
    const QString sessionId = begin();
    ASSERT_EQ(code.size(), 6);
    const auto channelKey = firstMessage(sessionId);
    ASSERT_TRUE(channelKey.has_value());
    // The limit starts with the first message, once the extension has what it needs to answer, and
    // is the only timer running.
    ASSERT_EQ(timers.activeCount(), 1u);
    EXPECT_EQ(timers.active(0)->interval, std::chrono::seconds(10));
    const auto stored = proof(sessionId, *channelKey, pair.privateKey);
    ASSERT_TRUE(stored.has_value());
    // The session's key is the very channel key the extension opened with the code.
    EXPECT_EQ(*stored, *channelKey);

    using S = BrowserSetupSteps;
    // The complete sequence is compared, so a skipped, repeated or reordered step fails the test.
    EXPECT_EQ(steps, (std::vector<S>{S::generatingSecrets, S::waitingForUserReadiness, S::waitingForExtensionToOpenSocket,
                                     S::encryptingSecret, S::waitingForAuthCodeOnExtension, S::verifyingExtension,
                                     S::done}));
    EXPECT_EQ(successes, 1);
    EXPECT_EQ(Stories::authorizedBrowserChannelsNotifier().value(),
              (AuthorizedBrowserChannels{{BrowserApp::firefox, sessionId}}));
    // The browser is listed for this run, but a session of the strengthened set-up is not saved
    // for the next one.
    EXPECT_FALSE(cachedIds(storedCache()).contains(sessionId));
    // A further message of the finished set-up is refused.
    EXPECT_FALSE(proof(sessionId, *channelKey, pair.privateKey).has_value());

    // The step is reset later, through the event loop: it is still done right after the call and
    // becomes notStarted once the events have run.
    Stories::browserSetupResetOnPageQuit();
    EXPECT_EQ(Stories::setupCurrentStepNotifier().value(), S::done);
    testsupport::drainEvents();
    EXPECT_EQ(Stories::setupCurrentStepNotifier().value(), S::notStarted);
}

TEST_F(SecureSetUpTest, BadSetUpMessagesAreRefusedAndNeverDeriveTwice) {
    // The counter covers the whole process, so the test works with the difference.
    const uint64_t derivationsBefore = browserSetupDerivationCount();
    const QString sessionId = begin();
    // Another session's first message.
    EXPECT_FALSE(runTask(server->hooks.getSetupProtectedChannelSecret(QStringLiteral("other"), pair.publicKey)));
    const auto channelKey = firstMessage(sessionId);
    ASSERT_TRUE(channelKey.has_value());
    // A second first message.
    EXPECT_FALSE(runTask(server->hooks.getSetupProtectedChannelSecret(sessionId, pair.publicKey)));
    // Three first messages were sent, one with a wrong id, one valid and one repeated, and just
    // the valid one cost a derivation.
    EXPECT_EQ(browserSetupDerivationCount(), derivationsBefore + 1);

    // A proof made with another private key.
    const Base64KeyPair other = TessarynCryptographyV2::generateEncryptionKeyPair();
    // The message is encrypted with the right channel key, so it opens; what fails is the match
    // between the private key in it and the public key announced earlier.
    EXPECT_FALSE(proof(sessionId, *channelKey, other.privateKey).has_value());
    EXPECT_EQ(Stories::setupCurrentStepNotifier().value(), BrowserSetupSteps::hackDetected);
    EXPECT_TRUE(reporter->logs.contains(QStringLiteral("DANGER, HACK ATTEMPT: extension check failed!")));
    // A failed proof must leave no key behind for the session.
    EXPECT_FALSE(server->isSessionKeyed(sessionId));
    for (const QString& line : reporter->logs) EXPECT_FALSE(line.contains(code)) << line.toStdString();
}

TEST_F(SecureSetUpTest, AProofAfterTheTenSecondsIsRefused) {
    const QString sessionId = begin();
    const auto channelKey = firstMessage(sessionId);
    ASSERT_TRUE(channelKey.has_value());
    // Fires the limit between the first message and the proof, as if the user had typed the code
    // too late.
    timers.fire(timers.active(0));
    EXPECT_EQ(Stories::setupCurrentStepNotifier().value(), BrowserSetupSteps::timerExpired);
    // The proof itself is correct; being late is the sole reason for the refusal, and the step
    // stays timerExpired instead of turning into another error.
    EXPECT_FALSE(proof(sessionId, *channelKey, pair.privateKey).has_value());
    EXPECT_EQ(Stories::setupCurrentStepNotifier().value(), BrowserSetupSteps::timerExpired);
    EXPECT_FALSE(server->isSessionKeyed(sessionId));
}

TEST_F(SecureSetUpTest, ASafariSetUpEndsInErrorOnThisPlatform) {
    const QString sessionId = begin(BrowserApp::safari);
    // The set-up starts and hands out its link as for other browsers; it ends at the extension's
    // first message, with one call of the error callback.
    EXPECT_FALSE(runTask(server->hooks.getSetupProtectedChannelSecret(sessionId, pair.publicKey)));
    EXPECT_EQ(Stories::setupCurrentStepNotifier().value(), BrowserSetupSteps::errored);
    EXPECT_EQ(errors, 1);
}

// ---- the preferences ----

TEST_F(PairingTest, SwitchingTheStrengthenedModeOnWithoutAProVaultEndsEverySessionAndStaysOn) {
    startBridge();
    // A quick session exists beforehand so that its removal can be observed.
    const Quick quick = quickSetUp(BrowserApp::firefox);
    int errors = 0;
    // The last argument is the new value of the switch. The two null callbacks concern Pro vaults,
    // and this test has none.
    runTask(storyUpdateBrowserSetupUserPreference([&] { ++errors; }, nullptr, nullptr, true));
    EXPECT_EQ(errors, 0);
    // The choice is saved locally, and the quick session is gone from both the server and the
    // settings.
    EXPECT_TRUE(runTask(BrowserExtensionForceSafePersistor::get()));
    EXPECT_FALSE(server->isSessionKeyed(quick.sessionId));
    EXPECT_FALSE(storedCache().has_value());

    // A restart reads the local flag again.
    resetBrowserSetupPreferencesForTests();
    // Memory is cleared on both levels, preferences and settings map, so the value below can come
    // from nowhere but the disk.
    SimpleStorage::forgetCachedMap();
    runTask(getPersoVaultsBrowserSetupPreferences());
    EXPECT_TRUE(useUnsafeBrowserSetupStatus().anyUserUseSafeBrowserSetup);
}

TEST_F(PairingTest, AnAdministratorsRequirementRevokesTheQuickSessionsOnly) {
    startBridge();
    const Quick quick = quickSetUp(BrowserApp::firefox);
    // A session made by the strengthened flow.
    const QByteArray strengthenedKey = QByteArray::fromBase64(TessarynCryptographyV2::generateRandomSecretKey().toLatin1());
    // Given straight to the server, this session enters neither the browser list nor the cache,
    // like a session that is not to be remembered.
    server->authorizeSessionDirectly(strengthenedKey, QStringLiteral("strong"));

    // No task is returned for the effect of this change, so the test waits until the quick session
    // loses its key.
    _setBrowserSetupPreferencesForVault(7, BrowserSetupPreferences{true, false});
    testsupport::spinUntil([&] { return !server->isSessionKeyed(quick.sessionId); });
    // Lets any further revocation happen before checking that "strong" was spared.
    testsupport::drainEvents();
    EXPECT_TRUE(server->isSessionKeyed(QStringLiteral("strong")));
    EXPECT_FALSE(storedCache().has_value());
    EXPECT_TRUE(Stories::authorizedBrowserChannelsNotifier().value().empty());
}

// ---- the desktop's real secret store ----

// The remembered sessions kept in the keyring daemon of ctest's private bus
// (skipped in the other runs), its operations counted.
class BridgeSecretServicePrivateBusTest : public PairingTest {
protected:
    // The base SetUp runs before the skip, because TearDown runs even for a skipped test. The
    // keyring replaces the memory store that the secrets member had installed.
    void SetUp() override {
        PairingTest::SetUp();
        if (!testsupport::onPrivateSecretServiceBus()) GTEST_SKIP() << "needs the private bus of ctest";
        ASSERT_TRUE(testsupport::waitForSecretService());
        SessionSecretStore::setCurrent(keyring);
    }

    // Wraps the real store and counts what passes through it, which lets the test see unwanted
    // reads from its counters of writes, removals and operations running at once.
    std::shared_ptr<testsupport::CountingSessionSecretStore> keyring =
        std::make_shared<testsupport::CountingSessionSecretStore>(SessionSecretStore::secretService());
};

TEST_F(BridgeSecretServicePrivateBusTest, FramesOfUnkeyedSessionsWriteNothingAndTheNextStartKeysTheRememberedOne) {
    startBridge();
    const Quick quick = quickSetUp(BrowserApp::firefox);
    // The baseline for the whole test: saving the quick session is the one write expected in it.
    ASSERT_EQ(keyring->writes, 1);

    // A local program (no Origin) naming sessions never keyed, on one
    // connection; the refusals' closes never come.
    server->setDelayedCloseScheduler([](QObject*, std::function<void()>) {});
    constexpr int kFrames = 3000;
    QWebSocket program{QString()};
    bool connected = false;
    int unauthorized = 0;
    int replies = 0;
    const Json refusal{{"error", "unauthorized"}, {"willClose", true}};
    QObject::connect(&program, &QWebSocket::connected, [&] { connected = true; });
    QObject::connect(&program, &QWebSocket::textMessageReceived, [&](const QString& text) {
        ++replies;
        // Replies and refusals are counted apart: a reply of another kind still ends the wait
        // below and then shows up as a difference in the count.
        if (parseJson(text.toStdString()) == refusal) ++unauthorized;
    });
    program.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/x").arg(*server->port())));
    testsupport::spinUntil([&] { return connected; });
    // Each frame names a fresh UUID, so no refusal can rest on an id seen before.
    for (int i = 0; i < kFrames; ++i) {
        program.sendTextMessage(QStringLiteral(R"({"sessionId":"%1","requestId":1,"encryptedRequest":"x"})")
                                    .arg(QUuid::createUuid().toString(QUuid::WithoutBraces)));
    }
    testsupport::spinUntil([&] { return replies == kFrames; });
    testsupport::drainEvents();
    EXPECT_EQ(unauthorized, kFrames);
    // 3000 refused frames left the keyring untouched. At most one operation ran at a time, so the
    // frames did not pile up requests to the daemon either.
    EXPECT_EQ(keyring->writes, 1);
    EXPECT_EQ(keyring->removes, 0);
    EXPECT_EQ(keyring->mostRunning, 1);
    program.abort();

    // The keyring still answers; a new start keys the remembered session from it.
    const SessionSecretStore::ReadResult stored = runTask(SessionSecretStore::secretService()->read(quick.sessionId));
    EXPECT_EQ(stored.outcome, SessionSecretStore::Outcome::ok);
    EXPECT_EQ(stored.secret, QString::fromLatin1(quick.key.toBase64()));
    // A restart within one process: the registration and the server go first, then the stories'
    // state, then the copies of the settings and secrets in memory. What the next start knows has
    // to come from the disk and the keyring.
    unregisterBrowserExtensionBridge();
    server.reset();
    Stories::resetForTests();
    SimpleStorage::forgetCachedMap();
    BrowserExtensionUnsafeConfigPersistor::forgetKnownItems();
    startBridge();
    EXPECT_TRUE(server->isSessionKeyed(quick.sessionId));
    EXPECT_TRUE(askOverBridge(*server->port(), quick.sessionId, quick.key).has_value());
    // Restoring a session reads its key and does not write it back.
    EXPECT_EQ(keyring->writes, 1);
}

}  // namespace

// ---- the preferences of Pro vaults ----

namespace {

// Adds one personal vault, 1, and two Pro vaults, 4 and 5, to the pairing fixture. No bridge is
// started, as these tests look at the preferences and the local flag.
class ProPreferencesTest : public PairingTest {
protected:
    void SetUp() override {
        PairingTest::SetUp();
        PersistableVaultList list = PersistableVaultList::empty();
        list.persoVaultList = {{1, QStringLiteral("Perso")}};
        // One above the highest index in use, 5, so that a new vault could not take an existing
        // index.
        list.nextVaultIndex = 6;
        vaultListOrchestrator().setRawVaultList(list);
        vaultListOrchestrator().proVaultOrchestrators = {
            {4, vaultlisttest::FakeProOrchestrator::make(4, QStringLiteral("Bank Four"), QStringLiteral("four@bank.example"))},
            {5, vaultlisttest::FakeProOrchestrator::make(5, QStringLiteral("Bank Five"), QStringLiteral("five@bank.example"))}};
    }
    void TearDown() override {
        // The current vault is cleared before the vaults it could refer to are removed.
        currentVault().setValue(std::nullopt);
        vaultListOrchestrator().resetForTests();
        PairingTest::TearDown();
    }
    // Which callbacks a switch caused. All fields at their defaults mean that none of the three
    // was called.
    struct Outcome {
        int errors = 0;
        int noUnlockedProVault = 0;
        QStringList otherVault;
    };
    Outcome update(bool value) {
        Outcome outcome;
        runTask(storyUpdateBrowserSetupUserPreference(
            [&] { ++outcome.errors; }, [&] { ++outcome.noUnlockedProVault; },
            [&](QString bank, QString email) { outcome.otherVault = {bank, email}; }, value));
        return outcome;
    }
};

TEST_F(ProPreferencesTest, TheSwitchNeedsAnUnlockedProVaultAndNamesTheVaultHoldingTheChoice) {
    // In CurrentVault the second value tells a Pro vault from a personal one: {1, false} is the
    // personal vault, {4, true} the first Pro vault.
    struct Case {
        const char* what;
        std::optional<CurrentVault> current;
        bool value;
        int noUnlocked;
        QStringList otherVault;
    };
    const std::vector<Case> cases{
        {"from a personal vault", CurrentVault{1, false}, true, 1, {}},
        {"from a locked Pro vault", CurrentVault{4, true}, true, 1, {}},
        {"without a current vault", std::nullopt, true, 1, {}},
        {"off while the other vault holds the choice", CurrentVault{4, true}, false, 0,
         {QStringLiteral("Bank Five"), QStringLiteral("five@bank.example")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share process-wide state, so each one starts again with vault 5 holding the
        // choice and the local flag on.
        resetBrowserSetupPreferencesForTests();
        _setBrowserSetupPreferencesForVault(5, BrowserSetupPreferences{false, true});
        runTask(BrowserExtensionForceSafePersistor::set(true));
        currentVault().setValue(c.current);
        const Outcome outcome = update(c.value);
        EXPECT_EQ(outcome.errors, 0);
        EXPECT_EQ(outcome.noUnlockedProVault, c.noUnlocked);
        EXPECT_EQ(outcome.otherVault, c.otherVault);
        // Neither a refused switch nor one that points to another vault may alter the choice of
        // vault 5.
        EXPECT_EQ(_browserSetupPreferencesByVault().value(),
                  (BrowserSetupPreferencesByVault{{5, BrowserSetupPreferences{false, true}}}));
        // Switching off with Pro vaults cleans the local flag first.
        EXPECT_EQ(runTask(BrowserExtensionForceSafePersistor::get()), c.value);
    }
}

TEST_F(ProPreferencesTest, AFailedFetchKeepsTheVaultsLastKnownPreferences) {
    // Vault 4 has known preferences before the fetch and vault 5 has none, so the two failures
    // below cover both situations.
    _setBrowserSetupPreferencesForVault(4, BrowserSetupPreferences{true, false});
    // These vaults have no reachable server.
    runTask(getProVaultBrowserSetupPreferences(vaultListOrchestrator().proVaultOrchestrators.at(4)));
    runTask(getProVaultBrowserSetupPreferences(vaultListOrchestrator().proVaultOrchestrators.at(5)));
    // Vault 4 keeps {true, false}. Vault 5, with nothing to keep, gets an entry with default
    // values.
    EXPECT_EQ(_browserSetupPreferencesByVault().value(),
              (BrowserSetupPreferencesByVault{{4, BrowserSetupPreferences{true, false}}, {5, BrowserSetupPreferences{}}}));
    // Each failed fetch is reported once, and the size is asserted before the second report is
    // read.
    ASSERT_EQ(reporter->reports.size(), 2u);
    EXPECT_EQ(reporter->reports[1].context, QStringLiteral("getBrowserSetupPreferences"));
    // With Pro vaults the local flag is not read.
    runTask(BrowserExtensionForceSafePersistor::set(true));
    runTask(getPersoVaultsBrowserSetupPreferences());
    // The flag is on in storage, so an entry under the personal key would appear if it were read
    // here.
    EXPECT_FALSE(_browserSetupPreferencesByVault().value().contains(kPersoBrowserSetupPreferencesKey));
}

}  // namespace
