// Runs only on a private bus standing in for the system bus (ctest's
// connectivity_networkmanager_private_bus runs it under dbus-run-session); every
// other run skips it, so no test ever talks to the machine's own system bus.

#include "business_logic/business_state/app_indicators/NetworkManagerConnectivitySource.h"
#include "business_logic/business_state/app_indicators/TessarynConnectivity.h"

#include "support/AsyncTestSupport.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QHash>
#include <QStringList>

#include <memory>

using testsupport::spinUntil;

namespace {

// Names a connection of the fake's own, apart from QDBusConnection::systemBus(), so that the
// source and the fake talk as two peers on the bus.
const QString kFakeNmConnectionName = QStringLiteral("tessarynFakeNetworkManager");
const QString kFakeNmRoot = QStringLiteral("/org/freedesktop/NetworkManager");

// NetworkManager as far as the source reads it: the property ActiveConnections
// of the root object, the property Type of each active connection, and the
// PropertiesChanged signal of the root object.
class FakeNetworkManager final : public QDBusVirtualObject {
public:
    explicit FakeNetworkManager(QDBusConnection bus) : m_bus(std::move(bus)) {}

    // Active connections, each a path under .../ActiveConnection/ with its Type value.
    void setActiveConnections(const QList<QPair<QString, QVariant>>& connections) {
        // Both containers are rebuilt, so a path dropped from the list also stops answering for
        // its Type and gets the error reply instead.
        m_active.clear();
        m_types.clear();
        for (const auto& [name, type] : connections) {
            const QString path = kFakeNmRoot + QStringLiteral("/ActiveConnection/") + name;
            m_active << QDBusObjectPath(path);
            m_types.insert(path, type);
        }
        // Sent after the new state is stored, so a reader that reacts by calling Get already finds
        // it.
        QDBusMessage signal = QDBusMessage::createSignal(kFakeNmRoot, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                         QStringLiteral("PropertiesChanged"));
        // The arguments follow the standard signal: the interface, the changed properties with
        // their values, and the names of invalidated properties, here none.
        signal << QStringLiteral("org.freedesktop.NetworkManager")
               << QVariantMap{{QStringLiteral("ActiveConnections"), QVariant::fromValue(m_active)}} << QStringList();
        m_bus.send(signal);
    }

    // Answers the list itself with a value of another shape.
    void answerListWith(QVariant value) { m_listOverride = std::move(value); }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        // Get takes two arguments, the interface and the property name. Returning false leaves any
        // other call to QtDBus as not handled here.
        if (message.interface() != QStringLiteral("org.freedesktop.DBus.Properties") ||
            message.member() != QStringLiteral("Get") || message.arguments().size() != 2) {
            return false;
        }
        const QString property = message.arguments()[1].toString();
        QVariant value;
        if (message.path() == kFakeNmRoot && property == QStringLiteral("ActiveConnections")) {
            // The override affects Get alone; the signal goes on carrying the real list.
            value = m_listOverride.isValid() ? m_listOverride : QVariant::fromValue(m_active);
        } else if (m_types.contains(message.path()) && property == QStringLiteral("Type")) {
            value = m_types.value(message.path());
        } else {
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"),
                                                     QStringLiteral("no such object")));
            // An error reply also counts as handled, hence true.
            return true;
        }
        // Get returns its value wrapped in a D-Bus variant, whatever the type inside.
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
        return true;
    }

    QString introspect(const QString&) const override { return {}; }

private:
    QDBusConnection m_bus;
    QList<QDBusObjectPath> m_active;
    QHash<QString, QVariant> m_types;
    QVariant m_listOverride;
};

class NetworkManagerPrivateBusTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip leaves SetUp before anything is created; TearDown still runs and relies on
        // m_fakeBus being null then.
        if (qgetenv("TESSARYN_PRIVATE_SYSTEM_BUS") != "1") GTEST_SKIP() << "needs the private bus of ctest";
        m_fakeBus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QString::fromLocal8Bit(qgetenv("DBUS_SYSTEM_BUS_ADDRESS")), kFakeNmConnectionName));
        ASSERT_TRUE(m_fakeBus->isConnected());
        m_fake = std::make_unique<FakeNetworkManager>(*m_fakeBus);
        // SubPath lets the one object answer for the paths below the root too, such as
        // /ActiveConnection/1.
        ASSERT_TRUE(m_fakeBus->registerVirtualObject(kFakeNmRoot, m_fake.get(), QDBusConnection::SubPath));
    }

    void TearDown() override {
        if (!m_fakeBus) return;
        // Torn down in reverse: the name and the object go first, then the fake with its copy of
        // the connection, then the fixture's copy, and last the named connection itself.
        m_fakeBus->unregisterService(QStringLiteral("org.freedesktop.NetworkManager"));
        m_fakeBus->unregisterObject(kFakeNmRoot, QDBusConnection::UnregisterTree);
        m_fake.reset();
        m_fakeBus.reset();
        QDBusConnection::disconnectFromBus(kFakeNmConnectionName);
    }

    // Kept out of SetUp so that a test decides when NetworkManager appears on the bus.
    bool ownName() { return m_fakeBus->registerService(QStringLiteral("org.freedesktop.NetworkManager")); }

    // The connectivity of the run's code over the (private) system bus.
    std::unique_ptr<TessarynConnectivity> makeConnectivity() {
        // The callback writes into the fixture, so the returned object must not outlive the test.
        // The source and the connectivity share it, and their lines land in one list.
        auto log = [this](const QString& line) { logLines << line; };
        return std::make_unique<TessarynConnectivity>(
            std::make_unique<NetworkManagerConnectivitySource>(QDBusConnection::systemBus(), log), log);
    }

    // Matches a line logged at any time before, so a line expected for a second time has to be
    // counted instead.
    void waitForLogLine(const QString& line) {
        spinUntil([&] { return logLines.contains(line); });
    }

    std::unique_ptr<QDBusConnection> m_fakeBus;
    std::unique_ptr<FakeNetworkManager> m_fake;
    QStringList logLines;
};

TEST_F(NetworkManagerPrivateBusTest, followsTheActiveConnectionsOfNetworkManager) {
    // Set before the name is owned, so the first successful read already finds the ethernet
    // connection.
    m_fake->setActiveConnections({{QStringLiteral("1"), QStringLiteral("802-3-ethernet")}});
    ASSERT_TRUE(ownName());
    auto connectivity = makeConnectivity();
    int restored = 0;
    connectivity->addConnectivityRestoredListener([&] { ++restored; });

    waitForLogLine(QStringLiteral("connectivityChange [ethernet]"));
    EXPECT_TRUE(connectivity->value());

    m_fake->setActiveConnections({});
    waitForLogLine(QStringLiteral("connectivityChange [none]"));
    EXPECT_FALSE(connectivity->value());

    m_fake->setActiveConnections({{QStringLiteral("7"), QStringLiteral("bridge")},
                                  {QStringLiteral("8"), QStringLiteral("wireguard")}});
    // The bridge is reported as other and wireguard as vpn, in the order of the list.
    waitForLogLine(QStringLiteral("connectivityChange [other, vpn]"));
    EXPECT_TRUE(connectivity->value());
    // Only the step from none back to online counts; the first ethernet result did not call the
    // listener.
    EXPECT_EQ(restored, 1);

    // A type of an unexpected shape counts as other, logged once.
    m_fake->setActiveConnections({{QStringLiteral("9"), QVariant(42)}});
    waitForLogLine(QStringLiteral("connectivityChange [other]"));
    // A lone other is offline, while the same entry next to vpn or mobile leaves the value true.
    EXPECT_FALSE(connectivity->value());
    m_fake->setActiveConnections({{QStringLiteral("10"), QVariant(43)}, {QStringLiteral("11"), QStringLiteral("gsm")}});
    waitForLogLine(QStringLiteral("connectivityChange [other, mobile]"));
    // 42 and 43 are both malformed, yet the warning appears once.
    EXPECT_EQ(logLines.count(QStringLiteral("connectivity: unexpected type of an active connection, counted as other")), 1);
    // The second restoration is the step from [other] to [other, mobile].
    EXPECT_EQ(restored, 2);

    // So does a list of another shape.
    m_fake->answerListWith(QStringLiteral("not a list"));
    // Called for its signal, which makes the source read again. The signal itself carries a proper
    // list, so the warning shows that the source takes the list from Get.
    m_fake->setActiveConnections({{QStringLiteral("12"), QStringLiteral("802-11-wireless")}});
    waitForLogLine(QStringLiteral("connectivity: unexpected list of active connections, counted as other"));
    // The first such line came from the malformed type 42, so the wait is for a second one.
    spinUntil([&] { return logLines.count(QStringLiteral("connectivityChange [other]")) == 2; });
    EXPECT_FALSE(connectivity->value());
}

TEST_F(NetworkManagerPrivateBusTest, staysOnlineWhileNetworkManagerIsAbsentAndFollowsItOnceItStarts) {
    // The fake is on the bus but does not own NetworkManager's name yet, so requests to that name
    // find nobody.
    m_fake->setActiveConnections({{QStringLiteral("1"), QStringLiteral("802-11-wireless")}});
    auto connectivity = makeConnectivity();
    spinUntil([&] {
        return !logLines.isEmpty();
    });
    EXPECT_TRUE(logLines.first().startsWith(QStringLiteral("connectivity: NetworkManager does not answer (")));
    // No answer counts as online, so a machine without NetworkManager is not treated as
    // disconnected.
    EXPECT_TRUE(connectivity->value());

    m_fake->setActiveConnections({});
    // No change signal follows the name, so the [none] line shows that the source reads the state
    // anew without one.
    ASSERT_TRUE(ownName());
    waitForLogLine(QStringLiteral("connectivityChange [none]"));
    EXPECT_FALSE(connectivity->value());
}

}  // namespace
