/*
 * Checks how lists of connection kinds become one online flag, and which listeners run when that
 * flag changes. The fixture gives TessarynConnectivity a scripted source and keeps a shared
 * pointer to the listener the source was started with, so deliver() acts synchronously and its
 * effects can be checked on the next line. The tests at the end turn to
 * NetworkManagerConnectivitySource: its mapping of type names to kinds, and its behaviour when the
 * bus cannot be reached.
 */
#include "business_logic/business_state/app_indicators/TessarynConnectivity.h"

#include "business_logic/business_state/app_indicators/NetworkManagerConnectivitySource.h"
#include "support/RecordingErrorReporter.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>
#include <vector>

namespace {

using Kinds = QList<ConnectionKind>;
constexpr ConnectionKind kEthernet = ConnectionKind::ethernet;
constexpr ConnectionKind kWifi = ConnectionKind::wifi;
constexpr ConnectionKind kMobile = ConnectionKind::mobile;
constexpr ConnectionKind kVpn = ConnectionKind::vpn;
constexpr ConnectionKind kOther = ConnectionKind::other;
constexpr ConnectionKind kNone = ConnectionKind::none;

// A source the test drives: deliver() hands a change to the connectivity.
class ScriptedConnectivitySource final : public ConnectivitySource {
public:
    // The connectivity takes ownership of the source, so the shared feed is the test's way to
    // reach the listener after that.
    explicit ScriptedConnectivitySource(std::shared_ptr<ChangeListener> feed) : m_feed(std::move(feed)) {}
    // Must have run before the first deliver(): until then the feed holds an empty function, and
    // calling it would throw.
    void start(ChangeListener onChange) override { *m_feed = std::move(onChange); }

private:
    std::shared_ptr<ChangeListener> m_feed;
};

class TessarynConnectivityTest : public ::testing::Test {
protected:
    TessarynConnectivityTest()
        : connectivity(std::make_unique<ScriptedConnectivitySource>(feed),
                       [this](const QString& line) { logLines << line; }) {}

    void deliver(const Kinds& kinds) { (*feed)(kinds); }

    // feed and logLines stand before connectivity because members are built in this order: its
    // constructor is given the feed, and its log callback writes to logLines.
    std::shared_ptr<ConnectivitySource::ChangeListener> feed = std::make_shared<ConnectivitySource::ChangeListener>();
    QStringList logLines;
    TessarynConnectivity connectivity;
};

TEST_F(TessarynConnectivityTest, onlineFollowsTheKindsOfTheActiveConnections) {
    struct Case {
        Kinds kinds;
        bool online;
        const char* logLine;
    };
    // One usable kind is enough, as {other, wifi} shows, while other, none and an empty list count
    // as offline. The log line keeps the order in which the kinds were delivered.
    const Case cases[] = {
        {{kVpn}, true, "connectivityChange [vpn]"},
        {{kOther}, false, "connectivityChange [other]"},
        {{kEthernet}, true, "connectivityChange [ethernet]"},
        {{kNone}, false, "connectivityChange [none]"},
        {{kMobile}, true, "connectivityChange [mobile]"},
        {{kOther, kWifi}, true, "connectivityChange [other, wifi]"},
        {{}, false, "connectivityChange []"},
    };
    EXPECT_TRUE(connectivity.value());  // online until a change says otherwise
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logLine);
        deliver(c.kinds);
        EXPECT_EQ(connectivity.value(), c.online);
        EXPECT_EQ(logLines.last(), QString::fromLatin1(c.logLine));
    }
}

TEST_F(TessarynConnectivityTest, restoredListenersRunOnlyWhenAnOfflineChangeIsFollowedByAnOnlineOne) {
    struct Case {
        const char* name;
        std::vector<Kinds> changes;
        int runs;
    };
    // A run needs an offline change and then an online one. In wifi, none, other, ethernet the
    // second offline change adds nothing, so the count is 1; a first change to online restores
    // nothing, as the value started online.
    const Case cases[] = {
        {"first change online", {{kWifi}}, 0},
        {"online again", {{kWifi}, {kEthernet}}, 0},
        {"first change offline, then online", {{kNone}, {kWifi}}, 1},
        {"online, offline, online", {{kWifi}, {kOther}, {kVpn}}, 1},
        {"offline twice, then online", {{kWifi}, {kNone}, {kOther}, {kEthernet}}, 1},
        {"two restorations", {{kNone}, {kWifi}, {kNone}, {kWifi}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new connectivity for each case, so an offline state left by one case cannot count as
        // the start of a restoration in the next.
        auto localFeed = std::make_shared<ConnectivitySource::ChangeListener>();
        TessarynConnectivity local(std::make_unique<ScriptedConnectivitySource>(localFeed), [](const QString&) {});
        int runs = 0;
        local.addConnectivityRestoredListener([&] { ++runs; });
        for (const Kinds& change : c.changes) (*localFeed)(change);
        EXPECT_EQ(runs, c.runs);
    }
}

TEST_F(TessarynConnectivityTest, restoredListenersRunInOrderOverTheLiveList) {
    ScopedRecordingReporter reporter;
    QStringList calls;
    // The ids are captured by reference, because they are known only once the listeners that use
    // them have been registered.
    TessarynConnectivity::ListenerId oneShot = 0;
    TessarynConnectivity::ListenerId removedBeforeItsTurn = 0;
    connectivity.addConnectivityRestoredListener([&] { calls << QStringLiteral("engine"); });
    oneShot = connectivity.addConnectivityRestoredListener([&] {
        calls << QStringLiteral("one-shot");
        connectivity.removeConnectivityRestoredListener(oneShot);
        // Drops a listener further down the list during the run; it must then be skipped, whereas
        // the one added on the next line still gets its turn, at the end of the same run.
        connectivity.removeConnectivityRestoredListener(removedBeforeItsTurn);
        connectivity.addConnectivityRestoredListener([&] { calls << QStringLiteral("added while running"); });
    });
    // The failure goes to the error reporter, and the listeners after this one still run.
    connectivity.addConnectivityRestoredListener([] { throw std::runtime_error("listener failed"); });
    removedBeforeItsTurn = connectivity.addConnectivityRestoredListener([&] { calls << QStringLiteral("removed"); });
    connectivity.addConnectivityRestoredListener([&] { calls << QStringLiteral("last"); });

    // The first online change runs nothing; the offline and online pair after it makes exactly one
    // run.
    deliver({kWifi});
    deliver({kNone});
    deliver({kEthernet});
    EXPECT_EQ(calls, (QStringList{"engine", "one-shot", "last", "added while running"}));
    ASSERT_EQ(reporter->reports.size(), 1u);
    EXPECT_EQ(reporter->reports[0].context, QStringLiteral("TessarynConnectivity.connectivityRestoredListeners"));

    calls.clear();
    deliver({kNone});
    deliver({kWifi});
    EXPECT_EQ(calls, (QStringList{"engine", "last", "added while running"}));
    // Four are left: engine, the failing one, last and the one added during the run. Failing does
    // not remove a listener.
    EXPECT_EQ(connectivity.connectivityRestoredListenerCount(), 4u);
}

TEST_F(TessarynConnectivityTest, theValueNotifiesItsListenersOnlyWhenOnlineChanges) {
    std::vector<bool> seen;
    Subscription subscription = connectivity.subscribe([&](const bool& online) { seen.push_back(online); });
    deliver({kWifi});
    deliver({kEthernet, kVpn});
    deliver({kOther});
    deliver({kNone});
    deliver({kMobile});
    // The deliveries give online, online, offline, offline, online. Starting from online, only the
    // third and the fifth change the value.
    EXPECT_EQ(seen, (std::vector<bool>{false, true}));
}

TEST(NetworkManagerConnectivitySourceTest, connectionTypesMapToKinds) {
    struct Case {
        const char* type;
        ConnectionKind kind;
    };
    // The match is exact and case-sensitive: "802-3-Ethernet" ends up as other, just like an empty
    // or unknown name. As other counts as offline, a type missing from the mapping would make its
    // connection look like none at all.
    const Case cases[] = {
        {"802-3-ethernet", kEthernet}, {"802-11-wireless", kWifi}, {"gsm", kMobile},      {"cdma", kMobile},
        {"vpn", kVpn},                 {"wireguard", kVpn},         {"bridge", kOther},    {"loopback", kOther},
        {"bluetooth", kOther},         {"", kOther},                {"802-3-Ethernet", kOther},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(NetworkManagerConnectivitySource::kindOfConnectionType(QString::fromLatin1(c.type)), c.kind);
    }
}

TEST(NetworkManagerConnectivitySourceTest, withoutASystemBusTheMachineStaysOnlineAndOneLineSaysSo) {
    QStringList logLines;
    // The socket path does not exist, so connecting fails on every machine, and the private
    // connection name keeps the shared system bus connection out of the test.
    const QDBusConnection noBus =
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/tessaryn-test-bus"),
                                      QStringLiteral("tessarynConnectivityNoBus"));
    ASSERT_FALSE(noBus.isConnected());
    {
        // The block destroys the connectivity and its source before the connection name is given
        // up below.
        auto log = [&](const QString& line) { logLines << line; };
        TessarynConnectivity connectivity(std::make_unique<NetworkManagerConnectivitySource>(noBus, log), log);
        EXPECT_TRUE(connectivity.value());
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("tessarynConnectivityNoBus"));
    // Source and connectivity share this log, so a single line also proves that no change was
    // delivered: the value is simply the online one it started with.
    EXPECT_EQ(logLines, QStringList{"connectivity: no system bus, the machine counts as online"});
}

}  // namespace
