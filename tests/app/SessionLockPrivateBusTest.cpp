// Runs only on a private bus standing in for the system bus (ctest's
// session_lock_private_bus runs it under dbus-run-session); every other run
// skips it, so no test ever talks to the machine's own buses.
//
// The road of a desktop lock: D-Bus signal -> SessionLockWatcher -> host
// messenger ("platformSessionLock" on "tessaryn_platform_channel") -> the
// application's listener -> lockAll.

#include "app/HostMessenger.h"
#include "app/SessionLockWatcher.h"
#include "business_logic/stories/initialize/SessionLockScenario.h"
#include "business_logic/stories/initialize/TessarynPlatformChannel.h"
#include "business_logic/stories/security_features/autolock/UseAutolockWithTimer.h"

#include "support/AsyncTestSupport.h"
#include "support/RecordingErrorReporter.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>

#include <memory>

using sessionlocktest::AutolockPreference;
using testsupport::spinUntil;

namespace {

// Names of the two connections the fakes send on. They are apart from the shared systemBus() and
// sessionBus() that the watcher is given, so a signal really crosses the bus daemon. TearDown
// needs the same names to disconnect them.
const QString kFakeLogindConnection = QStringLiteral("tessarynFakeLogind");
const QString kFakeScreenSaverConnection = QStringLiteral("tessarynFakeScreenSaver");
// Both the answer to the session lookup and the path the logind signals are sent from. The two
// must match, or the signals would come from a session the watcher did not ask about.
const QString kFakeSessionPath = QStringLiteral("/org/freedesktop/login1/session/_7");
const QString kReceivedLine = QStringLiteral("Received platformSessionLock notification.");

// logind as far as the watcher asks it: GetSessionByPID gives one session.
class FakeLogind final : public QDBusVirtualObject {
public:
    // Answers in the event loop of the test's own thread, so the lookup completes only while that
    // loop runs. Returning false makes Qt reply with a D-Bus error to any other call.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != QStringLiteral("org.freedesktop.login1.Manager") ||
            message.member() != QStringLiteral("GetSessionByPID")) {
            return false;
        }
        ++lookups;
        // Wrapped as QDBusObjectPath so that the reply carries an object path; a plain QString
        // would go out with the string type.
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(kFakeSessionPath))));
        return true;
    }
    QString introspect(const QString&) const override { return {}; }
    int lookups = 0;
};

// Each test sends a signal from a fake service, waits for the watcher to count it, then waits for
// the listener's answer, and only then checks the vaults. Everything runs on one thread and is
// driven by spinUntil, with time taken from nowMs.
class SessionLockPrivateBusTest : public sessionlocktest::SessionLockVaults {
protected:
    void SetUp() override {
        // The skip returns before anything is made, but gtest still calls TearDown, which
        // recognises this case by the null m_logindBus.
        if (qgetenv("TESSARYN_PRIVATE_SYSTEM_BUS") != "1") GTEST_SKIP() << "needs the private bus of ctest";
        SessionLockVaults::SetUp();
        m_logindBus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(
            QString::fromLocal8Bit(qgetenv("DBUS_SYSTEM_BUS_ADDRESS")), kFakeLogindConnection));
        m_screenSaverBus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(
            QString::fromLocal8Bit(qgetenv("DBUS_SESSION_BUS_ADDRESS")), kFakeScreenSaverConnection));
        ASSERT_TRUE(m_logindBus->isConnected());
        ASSERT_TRUE(m_screenSaverBus->isConnected());
        // Registered before the service name is claimed, so that whoever sees the name can already
        // get an answer. SubPath hands the object calls to paths below this one too.
        ASSERT_TRUE(m_logindBus->registerVirtualObject(QStringLiteral("/org/freedesktop/login1"), &m_logind,
                                                       QDBusConnection::SubPath));
        ASSERT_TRUE(m_logindBus->registerService(QStringLiteral("org.freedesktop.login1")));

        m_host = std::make_unique<HostMessenger>();
        // The listener's handler is put on the host messenger before the watcher starts, so the
        // first lock message already finds it.
        TessarynPlatformChannel::addPlatformSessionLockListener(
            [this](const QString& channel, TessarynPlatformChannel::MethodCallHandler handler) {
                m_host->setMethodCallHandler(channel, std::move(handler));
            });
        // The watcher's callbacks use m_host, answers, watcherLog and nowMs of this fixture, so it
        // must not outlive them.
        m_watcher = std::make_unique<SessionLockWatcher>(
            QDBusConnection::systemBus(), QDBusConnection::sessionBus(),
            [this] {
                m_host->invokeMethod(QString::fromLatin1(TessarynPlatformChannel::kChannelName),
                                     QString::fromLatin1(TessarynPlatformChannel::kPlatformSessionLock),
                                     [this](const HostMessenger::Answer& answer) {
                                         answers.push_back(answer.kind);
                                     });
            },
            [this](const QString& line) { watcherLog << line; }, [this] { return nowMs; });
        m_watcher->start();
        // The session lookup is asynchronous. A test that emitted a lock before the path is known
        // could lose the signal.
        spinUntil([this] { return !m_watcher->logindSessionPath().isEmpty(); });
    }

    void TearDown() override {
        if (!m_logindBus) return;
        // The watcher goes first because its lock callback calls into m_host.
        m_watcher.reset();
        m_host.reset();
        m_logindBus->unregisterService(QStringLiteral("org.freedesktop.login1"));
        m_logindBus->unregisterObject(QStringLiteral("/org/freedesktop/login1"), QDBusConnection::UnregisterTree);
        m_logindBus.reset();
        m_screenSaverBus.reset();
        // Dropping the QDBusConnection objects releases only references; Qt keeps a named
        // connection open until it is disconnected by name.
        QDBusConnection::disconnectFromBus(kFakeLogindConnection);
        QDBusConnection::disconnectFromBus(kFakeScreenSaverConnection);
        SessionLockVaults::TearDown();
    }

    void emitLogindLock() {
        m_logindBus->send(QDBusMessage::createSignal(kFakeSessionPath, QStringLiteral("org.freedesktop.login1.Session"),
                                                     QStringLiteral("Lock")));
    }
    void emitLockedHint(bool locked, const QString& interfaceName = QStringLiteral("org.freedesktop.login1.Session")) {
        QDBusMessage signal = QDBusMessage::createSignal(kFakeSessionPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                         QStringLiteral("PropertiesChanged"));
        // The three arguments of the standard PropertiesChanged signal, in order: interface,
        // changed properties, invalidated names (none here).
        signal << interfaceName << QVariantMap{{QStringLiteral("LockedHint"), locked}} << QStringList();
        m_logindBus->send(signal);
    }
    void emitScreenSaver(const QString& path, const QString& interfaceName, bool active) {
        QDBusMessage signal = QDBusMessage::createSignal(path, interfaceName, QStringLiteral("ActiveChanged"));
        signal << active;
        m_screenSaverBus->send(signal);
    }
    void waitForSignals(int count) {
        // Compares with the running total since SetUp, not with the signals of one step. Coalesced
        // signals count, ignored ones do not.
        spinUntil([&] { return m_watcher->signalsReceived() == count; });
    }
    // Waits until the listener has answered every message sent.
    void waitForAnswers() {
        // Call waitForSignals first: before the signal arrives both counts can be equal already,
        // and this would return at once.
        spinUntil([&] { return static_cast<int>(answers.size()) == m_watcher->messagesSent(); });
    }

    ScopedRecordingReporter reporter;
    FakeLogind m_logind;
    std::unique_ptr<QDBusConnection> m_logindBus;
    std::unique_ptr<QDBusConnection> m_screenSaverBus;
    std::unique_ptr<HostMessenger> m_host;
    std::unique_ptr<SessionLockWatcher> m_watcher;
    // The watcher's clock. It moves only when a test changes it, so the coalescing window does not
    // depend on the machine's speed.
    int64_t nowMs = 0;
    std::vector<HostMessenger::Answer::Kind> answers;
    QStringList watcherLog;
};

TEST_F(SessionLockPrivateBusTest, ALogindLockReachesTheListenerWhichLocksTheVaultsThatAsk) {
    EXPECT_EQ(m_logind.lookups, 1);
    EXPECT_EQ(watcherLog, QStringList{QStringLiteral("session lock: watching logind session ") + kFakeSessionPath});
    const struct {
        const char* label;
        bool hasCurrentVault;
        AutolockPreference preference;  // of every vault
        bool locks;
    } cases[] = {
        {"preference true", true, AutolockPreference::True, true},
        {"preference absent", true, AutolockPreference::Absent, true},
        {"preference false", true, AutolockPreference::False, false},
        {"no current vault, vaults unlocked", false, AutolockPreference::Absent, true},
    };
    // The watcher lives through all cases and its signal count keeps growing, so the expected
    // total grows by one per case.
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        restartVaults();
        reporter->logs.clear();
        int returns = 0;
        const UseAutolockWithTimer screen([&returns] { ++returns; });
        for (int64_t index : {1, 2, 3}) setPreference(index, c.preference);
        if (c.hasCurrentVault) setCurrentVault(1, false);
        // Each round well after the last: no coalescing.
        nowMs += 10 * SessionLockWatcher::kCoalesceMs;
        ++round;

        emitLogindLock();
        waitForSignals(round);
        waitForAnswers();

        EXPECT_EQ(answers.back(), HostMessenger::Answer::Kind::Success);
        // Holds for the false preference too: the message still reaches the listener, which then
        // locks nothing.
        EXPECT_EQ(reporter->logs, QStringList{kReceivedLine});
        if (c.locks) {
            EXPECT_TRUE(everyVaultLockedOnce());
        } else {
            EXPECT_EQ(lockCalls(), 0);
        }
        // The screen returns to the vault list when the current vault was locked.
        EXPECT_EQ(returns, c.locks && c.hasCurrentVault ? 1 : 0);
        EXPECT_TRUE(reporter->reports.empty());
    }
}

TEST_F(SessionLockPrivateBusTest, ScreenSaverAndLockedHintSignalsCountAndThoseWithinTwoSecondsCoalesce) {
    setPreference(1, AutolockPreference::True);
    setCurrentVault(1, false);

    emitScreenSaver(QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("org.freedesktop.ScreenSaver"), true);
    waitForSignals(1);
    waitForAnswers();
    EXPECT_EQ(m_watcher->messagesSent(), 1);
    EXPECT_TRUE(everyVaultLockedOnce());

    // Deactivation, another interface's hint and a false hint are no lock.
    emitScreenSaver(QStringLiteral("/ScreenSaver"), QStringLiteral("org.freedesktop.ScreenSaver"), false);
    // Sent on the same connection as the true hint below, so the watcher gets both of these before
    // it.
    emitLockedHint(true, QStringLiteral("org.example.Other"));
    emitLockedHint(false);
    // Within two seconds of the message sent: taken, not sent again.
    nowMs += SessionLockWatcher::kCoalesceMs - 1;
    emitLockedHint(true);
    waitForSignals(2);
    emitLogindLock();
    waitForSignals(3);
    // Three signals taken but one message sent: the second and third came at kCoalesceMs - 1, the
    // first at 0.
    EXPECT_EQ(m_watcher->messagesSent(), 1);

    // Now exactly kCoalesceMs after the message sent at 0, which is already outside the window.
    // The window runs from that message; the two signals taken since did not extend it.
    nowMs += 1;
    emitScreenSaver(QStringLiteral("/org/gnome/ScreenSaver"), QStringLiteral("org.gnome.ScreenSaver"), true);
    waitForSignals(4);
    waitForAnswers();
    EXPECT_EQ(m_watcher->messagesSent(), 2);
    // Four signals in all gave two messages, at 0 and at kCoalesceMs, and the listener logged each
    // once.
    EXPECT_EQ(reporter->logs.count(kReceivedLine), 2);
    EXPECT_EQ(answers, (std::vector<HostMessenger::Answer::Kind>(2, HostMessenger::Answer::Kind::Success)));
}

}  // namespace
