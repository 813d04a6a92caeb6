// The list of installed browsers with the real pairing stories, a listening
// bridge and a fake `firefox` first on PATH: activating Firefox's row with the
// quick flow allowed starts that program on the set-up link, and the row reads
// "Connected" once an extension speaks over that link's session.

#include "gui/pages/browser_extension/BrowserExtensionStatuses.h"

#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/platform_and_web_services/socket_server/SocketServer.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "business_logic/services/foundation/ServiceRegistry.h"
#include "business_logic/stories/browser_extension/BrowserExtensionBridge.h"
#include "business_logic/stories/browser_extension/CacheDeviceSocketPort.h"
#include "business_logic/stories/browser_extension/browser_extension_config/BrowserExtensionConfigStories.h"
#include "business_logic/stories/browser_extension/browser_setup_preference_by_vault/BrowserSetupPreferenceByVault.h"
#include "business_logic/stories/browser_extension/list_browsers/ListBrowsers.h"
#include "gui/app/App.h"
#include "gui/app/Navigator.h"
#include "gui/services/BrowserExtensionScreenStories.h"
#include "gui/widgets/ClickableArea.h"

#include "business_logic/platform_and_web_services/local_filesystem/LocalFilesTestDirectory.h"
#include "support/AsyncTestSupport.h"
#include "support/MemorySessionSecretStore.h"
#include "support/RawSodiumFormats.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/RecordingControlFakes.h"

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <QWebSocket>

#include <gtest/gtest.h>

namespace browser_extension_end_to_end_test {
namespace {

using Stories = BrowserExtensionConfigStories;
using namespace testsupport::rawsodium;

// Drives browser pairing from a click in the dialog to a live socket session, using a shell script
// in place of the browser. The script records its arguments in a file, the test takes port,
// session id and key from the recorded link, and a QWebSocket then plays the extension with them.
// The fixture prepends a temporary directory to PATH and resets process-wide state before and
// after the test. Results arrive through the event loop, so the test spins until a file, a reply
// or a row's text appears.
class BrowserExtensionEndToEndTest : public localfilestest::LocalFilesTestDirectory {
protected:
    void SetUp() override {
        LocalFilesTestDirectory::SetUp();
        TessarynCryptographyV2::initSync();
        vaultListOrchestrator().resetForTests();
        resetBrowserSetupPreferencesForTests();
        Stories::resetForTests();
        // The notifier outlives a single test, so it is emptied here; otherwise a row found
        // earlier could satisfy the wait for detection.
        availableBrowserListNotifier().setValue({});
        // The real stories behind the screens.
        ServiceRegistry::instance().unregisterService<BrowserExtensionScreenStories>();
        ASSERT_TRUE(bin.isValid());
        m_previousPath = qgetenv("PATH");
        // Prepending, not replacing, makes the fake win the lookup while the script can still find
        // `mv` through the old entries.
        qputenv("PATH", QFile::encodeName(bin.path()) + ':' + m_previousPath);
    }
    void TearDown() override {
        // The App goes first, while the services and the server its widgets may use still exist;
        // draining events then lets deferred work finish before the state is reset. After this
        // `statuses` must not be used.
        app.reset();
        testsupport::drainEvents();
        browserSetupsDialogShowing() = false;
        qputenv("PATH", m_previousPath);
        ServiceRegistry::instance().unregisterService<BrowserExtensionScreenStories>();
        Stories::resetForTests();
        availableBrowserListNotifier().setValue({});
        resetBrowserSetupPreferencesForTests();
        // The bridge was registered with the server, so it is unregistered before the fixture lets
        // go of its own reference.
        unregisterBrowserExtensionBridge();
        ServiceRegistry::instance().unregisterService<BrowserExtensionPortCache>();
        server.reset();
        LocalFilesTestDirectory::TearDown();
    }

    // A `firefox` that writes its argument count and arguments, one a line, then ends.
    void installFakeFirefox() {
        const QString path = bin.filePath(QStringLiteral("firefox"));
        QFile script(path);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The arguments go to a .tmp file that is then renamed, so the record appears only once
        // complete and its existence is enough to wait for. `arg` fills in every %1 with the same
        // path.
        script.write(QStringLiteral("#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > '%1.tmp'\n"
                                    "mv '%1.tmp' '%1'\n")
                         .arg(recordPath())
                         .toUtf8());
        script.close();
        // Without the execute bit the script could not be started as a program.
        ASSERT_TRUE(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    }
    QString recordPath() const { return bin.filePath(QStringLiteral("firefox-arguments")); }

    // Looks the row up afresh on each call, so no row pointer is kept while events run and the
    // list may change. Null means Firefox is not listed yet; `statuses` must be set before the
    // first call.
    const BrowserExtensionStatuses::Row* firefoxRow() const {
        for (const auto& row : statuses->rows()) {
            if (row.browser == BrowserApp::firefox) return &row;
        }
        return nullptr;
    }

    QTemporaryDir bin;
    QByteArray m_previousPath;
    testsupport::ScopedMemorySecretStore secrets;
    guitest::ScopedShellFakes shellFakes;
    ScopedControlFakes controls;
    std::shared_ptr<SocketServer> server;
    std::unique_ptr<App> app;
    // Borrowed from the open dialog; null until the test has found it.
    BrowserExtensionStatuses* statuses = nullptr;
};

TEST_F(BrowserExtensionEndToEndTest, TheQuickFlowStartsFirefoxOnTheLinkAndTheRowFollowsItsExtension) {
    installFakeFirefox();
    server = std::make_shared<SocketServer>(QStringList{QStringLiteral("chrome-extension"), QStringLiteral("moz-extension")});
    registerBrowserExtensionBridge(server);
    // The server has to be listening before the click, because the set-up link carries its port.
    testsupport::runTask(Stories::startServerSocket());
    ASSERT_TRUE(server->port().has_value());
    // The click below relies on the quick flow being allowed, so the test stops here if it is not.
    ASSERT_TRUE(useUnsafeBrowserSetupStatus().quickSetupAllowed());

    app = std::make_unique<App>();
    guitest::showActive(*app);
    ServiceRegistry::instance().registerService<TessarynNotifications>(controls.toasts);
    fireAndForget(showBrowserExtensionSetupsDialog(app->navigator()), QStringLiteral("test"));
    // The dialog is opened by a task nobody awaits; running the pending events lets it reach the
    // top of the navigator before it is read.
    testsupport::drainEvents();
    auto* dialog = qobject_cast<BrowserExtensionSetupsDialog*>(app->navigator().top());
    ASSERT_NE(dialog, nullptr);
    statuses = dialog->statuses();
    // The detection finds the fake first on PATH.
    testsupport::spinUntil([&] { return firefoxRow() != nullptr; });
    EXPECT_EQ(firefoxRow()->stateText->text(), QStringLiteral("Disconnected"));

    QTest::mouseClick(firefoxRow()->area, Qt::LeftButton, {}, QPoint(10, 10));
    testsupport::spinUntil([&] { return QFile::exists(recordPath()); });
    QFile record(recordPath());
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(record.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // A count line plus one line per argument: a lone link gives "1" and the link, so two lines.
    // Extra arguments would change both the size and the first line.
    ASSERT_EQ(lines.size(), 2) << lines.join(u'|').toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("1")) << "the link is the only argument";
    const QUrl link(lines[1]);
    EXPECT_EQ(link.path(), QStringLiteral("/browser-channel-setup"));
    const QUrlQuery query(link);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("port")), QString::number(*server->port()));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("browser")), QStringLiteral("firefox"));
    // Full decoding matters for base64 text, where a percent-encoded "+" would otherwise stay
    // encoded.
    const QString sessionId = query.queryItemValue(QStringLiteral("sessionId"), QUrl::FullyDecoded);
    const QByteArray key =
        QByteArray::fromBase64(query.queryItemValue(QStringLiteral("key"), QUrl::FullyDecoded).toLatin1());
    // fromBase64 skips invalid characters by default, so a damaged key shows up as a wrong length
    // and not as an error.
    ASSERT_EQ(key.size(), 32);
    // Launching the browser only authorizes the pairing; the row must not claim a connection
    // before a socket has spoken.
    testsupport::spinUntil([&] { return firefoxRow()->stateText->text() == QStringLiteral("Authorized but disconnected"); });
    EXPECT_TRUE(controls.toasts->shown.isEmpty()) << controls.toasts->shown.join(u'|').toStdString();

    // The extension speaks over the link's session: its first request connects it.
    QWebSocket socket(QStringLiteral("moz-extension://firefox-extension"));
    bool answered = false;
    QObject::connect(&socket, &QWebSocket::textMessageReceived, [&](const QString&) { answered = true; });
    QObject::connect(&socket, &QWebSocket::connected, [&] {
        // The session id travels in clear beside the request, which is sealed with the link's key;
        // the same id is also the path of the socket URL.
        const Json frame{{"sessionId", sessionId.toStdString()},
                         {"requestId", 1},
                         {"encryptedRequest", rawSealK002(R"({"action":"isUnlocked"})", key).toStdString()}};
        socket.sendTextMessage(QString::fromStdString(compactJson(frame)));
    });
    socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/%2").arg(*server->port()).arg(sessionId)));
    // A reply shows that the request got through the bridge; the row's text is awaited separately
    // because it may change later.
    testsupport::spinUntil([&] { return answered; });
    testsupport::spinUntil([&] { return firefoxRow()->stateText->text() == QStringLiteral("Connected"); });

    socket.close();
    // Closing the socket ends the connection but not the pairing, so the row falls back to the
    // authorized state and not to "Disconnected".
    testsupport::spinUntil([&] { return firefoxRow()->stateText->text() == QStringLiteral("Authorized but disconnected"); });
}

}  // namespace
}  // namespace browser_extension_end_to_end_test
