// The announcement of the bridge's port to the fake personal server, with its
// one retry when the network comes back.

#include "business_logic/stories/browser_extension/CacheDeviceSocketPort.h"

#include "business_logic/business_state/app_indicators/DeviceUUID.h"
#include "business_logic/business_state/app_indicators/TessarynConnectivity.h"
#include "business_logic/platform_and_web_services/api/ProxiedRequest.h"
#include "business_logic/platform_and_web_services/api/TessarynApi.h"
#include "business_logic/platform_and_web_services/socket_server/SocketServer.h"
#include "business_logic/services/foundation/ServiceRegistry.h"

#include "support/AsyncTestSupport.h"
#include "support/FakePersonalServer.h"
#include "support/LoopbackHttpSettings.h"
#include "support/RecordingErrorReporter.h"

#include <gtest/gtest.h>

namespace socketporttest {

using testsupport::runTask;

class ScriptedSource final : public ConnectivitySource {
public:
    explicit ScriptedSource(std::shared_ptr<ChangeListener> feed) : m_feed(std::move(feed)) {}
    void start(ChangeListener onChange) override { *m_feed = std::move(onChange); }

private:
    std::shared_ptr<ChangeListener> m_feed;
};

class RecordingPortCache final : public BrowserExtensionPortCache {
public:
    QCoro::Task<> rememberPort(int port) override {
        ports.push_back(port);
        co_return;
    }
    std::vector<int> ports;
};

class CacheDeviceSocketPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::setUpLoopbackTransport(fake.origin(), std::chrono::milliseconds(3000));
        api = std::make_shared<TessarynApi>(QStringLiteral("7.3.1"), fake.origin());
        ServiceRegistry::instance().registerService<BrowserExtensionPortCache>(cache);
        activeSocketPort().setValue(std::nullopt);
        portSyncedToServer().setValue(false);
    }
    void TearDown() override {
        testsupport::drainEvents();
        ServiceRegistry::instance().unregisterService<BrowserExtensionPortCache>();
        activeSocketPort().setValue(std::nullopt);
        portSyncedToServer().setValue(false);
        ProxiedRequest::tearDownProxy();
    }
    void change(const QList<ConnectionKind>& kinds) { (*feed)(kinds); }
    // Reports under that context (the HTTP layer reports a server's failure under its own).
    int reportsUnder(const QString& context) const {
        int n = 0;
        for (const auto& report : reporter->reports) n += report.context == context ? 1 : 0;
        return n;
    }

    ScopedRecordingReporter reporter;
    testsupport::FakePersonalServer fake;
    std::shared_ptr<TessarynApi> api;
    std::shared_ptr<RecordingPortCache> cache = std::make_shared<RecordingPortCache>();
    std::shared_ptr<ConnectivitySource::ChangeListener> feed = std::make_shared<ConnectivitySource::ChangeListener>();
    TessarynConnectivity connectivity{std::make_unique<ScriptedSource>(feed), [](const QString&) {}};
};

TEST_F(CacheDeviceSocketPortTest, ThePortIsCachedAndAnnounced) {
    runTask(cacheDeviceSocketPort(50123, connectivity, api));
    EXPECT_EQ(activeSocketPort().value(), 50123);
    EXPECT_EQ(cache->ports, std::vector<int>{50123});
    ASSERT_EQ(fake.state().deviceSocketPorts.size(), 1u);
    EXPECT_EQ(fake.state().deviceSocketPorts[0], std::make_pair(DeviceUUID::uuid(), int64_t{50123}));
    EXPECT_TRUE(portSyncedToServer().value());
    EXPECT_EQ(connectivity.connectivityRestoredListenerCount(), 0u);
}

TEST_F(CacheDeviceSocketPortTest, AFailureWhileOfflineIsRetriedOnceWhenTheNetworkComesBack) {
    change({});  // offline
    fake.serverErrorNext(QStringLiteral("set-device-socket-port"), testsupport::FaultTiming::beforeEffect);
    runTask(cacheDeviceSocketPort(50124, connectivity, api));
    EXPECT_FALSE(portSyncedToServer().value());
    EXPECT_EQ(reportsUnder(QStringLiteral("cacheDeviceSocketPort")), 1);
    EXPECT_EQ(connectivity.connectivityRestoredListenerCount(), 1u);

    change({ConnectionKind::wifi});
    testsupport::spinUntil([&] { return portSyncedToServer().value(); });
    EXPECT_EQ(fake.state().deviceSocketPorts.size(), 1u);
    EXPECT_EQ(connectivity.connectivityRestoredListenerCount(), 0u);

    // Once only: a later return of the network announces nothing more.
    change({});
    change({ConnectionKind::ethernet});
    testsupport::drainEvents();
    EXPECT_EQ(fake.countOf(QStringLiteral("set-device-socket-port")), 2u);
}

TEST_F(CacheDeviceSocketPortTest, AFailedRetryIsReportedAndTheListenerGoesAllTheSame) {
    change({});
    fake.serverErrorNext(QStringLiteral("set-device-socket-port"), testsupport::FaultTiming::beforeEffect, 2);
    runTask(cacheDeviceSocketPort(50125, connectivity, api));
    change({ConnectionKind::wifi});
    testsupport::spinUntil([&] { return reportsUnder(QStringLiteral("cacheDeviceSocketPort/onConnectivityRestoredCallback")) == 1; });
    EXPECT_EQ(reportsUnder(QStringLiteral("cacheDeviceSocketPort")), 1);
    EXPECT_EQ(connectivity.connectivityRestoredListenerCount(), 0u);
    EXPECT_FALSE(portSyncedToServer().value());
}

TEST_F(CacheDeviceSocketPortTest, AFailureWhileOnlineIsNotRetried) {
    change({ConnectionKind::wifi});
    fake.serverErrorNext(QStringLiteral("set-device-socket-port"), testsupport::FaultTiming::beforeEffect);
    runTask(cacheDeviceSocketPort(50126, connectivity, api));
    EXPECT_FALSE(portSyncedToServer().value());
    EXPECT_EQ(connectivity.connectivityRestoredListenerCount(), 0u);
}

}  // namespace socketporttest
