// The proxy resolver on its own: what it resolves, keeps, publishes and stores.

#include "business_logic/platform_and_web_services/api/SystemProxy.h"

#include "business_logic/platform_and_web_services/local_filesystem/LocalFilesTestDirectory.h"
#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/PreferenceKeys.h"
#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/SimpleStorage.h"
#include "support/AsyncTestSupport.h"
#include "support/QtPrinters.h"

#include <QHash>

#include <gtest/gtest.h>

#include <memory>

namespace {

class SystemProxyTest : public localfilestest::LocalFilesTestDirectory {
protected:
    SystemProxy& resolver() {
        if (!m_proxy) {
            auto environment = m_environment;
            m_proxy = std::make_unique<SystemProxy>(
                DeploymentSettings{QStringLiteral("https://api.example.test"), QStringLiteral("example.test"), {}},
                [environment](const char* name) { return environment->value(QString::fromLatin1(name)); });
            m_subscription = m_proxy->subscribe([this](const ProxyConfigValue& value) { m_published.push_back(value); });
        }
        return *m_proxy;
    }

    std::shared_ptr<QHash<QString, QString>> m_environment = std::make_shared<QHash<QString, QString>>();
    std::unique_ptr<SystemProxy> m_proxy;
    Subscription m_subscription;
    std::vector<ProxyConfigValue> m_published;
};

TEST_F(SystemProxyTest, resolvesEachOriginOnceAndPublishesThePersonalOne) {
    m_environment->insert(QStringLiteral("https_proxy"), QStringLiteral("proxy.corp:3128"));
    m_environment->insert(QStringLiteral("no_proxy"), QStringLiteral("intranet.test"));
    SystemProxy& proxy = resolver();
    EXPECT_EQ(proxy.value(), ProxyConfigValue{});
    EXPECT_EQ(proxy.findProxy(QUrl(QStringLiteral("https://api.example.test/api2/x"))), QStringLiteral("DIRECT"));

    EXPECT_EQ(testsupport::runTask(proxy.getProxyForUrl()), QStringLiteral("PROXY proxy.corp:3128"));
    ASSERT_EQ(m_published.size(), 1u);
    EXPECT_EQ(m_published[0].detected, QStringLiteral("PROXY proxy.corp:3128"));

    const QUrl intranet(QStringLiteral("https://pro.intranet.test:8443/api2/x"));
    EXPECT_EQ(testsupport::runTask(proxy.getProxyForUrl(intranet)), QStringLiteral("DIRECT"));
    EXPECT_EQ(proxy.findProxy(intranet), QStringLiteral("DIRECT"));
    EXPECT_EQ(proxy.value().detected, QStringLiteral("PROXY proxy.corp:3128"));  // still the personal origin's
    EXPECT_EQ(m_published.size(), 1u);  // same value: nobody told again

    // Kept for the run: later changes of the environment are not seen.
    m_environment->insert(QStringLiteral("https_proxy"), QStringLiteral("other:1"));
    EXPECT_EQ(testsupport::runTask(proxy.getProxyForUrl(QUrl(QStringLiteral("https://api.example.test/other")))),
              QStringLiteral("PROXY proxy.corp:3128"));
    // Origins differ by explicit non-default port only.
    EXPECT_EQ(proxy.findProxy(QUrl(QStringLiteral("https://api.example.test:443/x"))), QStringLiteral("PROXY proxy.corp:3128"));
    EXPECT_EQ(proxy.findProxy(QUrl(QStringLiteral("https://api.example.test:8443/x"))), QStringLiteral("DIRECT"));
    // An address without a host never goes through a proxy.
    EXPECT_EQ(testsupport::runTask(proxy.getProxyForUrl(QUrl(QStringLiteral("https://")))), QStringLiteral("DIRECT"));
    EXPECT_EQ(proxy.findProxy(QUrl(QStringLiteral("https://"))), QStringLiteral("DIRECT"));
}

TEST_F(SystemProxyTest, manualProxyComesFromTheSettingsAndOverridesEverything) {
    testsupport::runTask(SimpleStorage::set<QString>(QString::fromLatin1(PreferenceKeys::kManualProxyConfig),
                                                     QStringLiteral("PROXY manual:8080")));
    SimpleStorage::forgetCachedMap();
    SystemProxy& proxy = resolver();
    EXPECT_EQ(testsupport::runTask(proxy.getProxyForUrl()), QStringLiteral("PROXY manual:8080"));
    EXPECT_EQ(proxy.value(), (ProxyConfigValue{QStringLiteral("DIRECT"), QStringLiteral("PROXY manual:8080"), std::nullopt}));
    EXPECT_EQ(proxy.findProxy(QUrl(QStringLiteral("https://anywhere.test"))), QStringLiteral("PROXY manual:8080"));

    // Saved as typed (no trimming); equal to the detected text or empty: cleared.
    testsupport::runTask(proxy.saveManualProxyConfig(QStringLiteral(" PROXY other:3128 ")));
    EXPECT_EQ(proxy.value().manual, QStringLiteral(" PROXY other:3128 "));
    EXPECT_EQ(testsupport::runTask(SimpleStorage::get<QString>(QString::fromLatin1(PreferenceKeys::kManualProxyConfig))),
              QStringLiteral(" PROXY other:3128 "));
    testsupport::runTask(proxy.saveManualProxyConfig(QStringLiteral("DIRECT")));
    EXPECT_EQ(proxy.value(), ProxyConfigValue{});
    EXPECT_EQ(testsupport::runTask(SimpleStorage::get<QString>(QString::fromLatin1(PreferenceKeys::kManualProxyConfig))),
              std::nullopt);
    EXPECT_EQ(proxy.findProxy(QUrl(QStringLiteral("https://anywhere.test"))), QStringLiteral("DIRECT"));
    EXPECT_EQ(m_published.size(), 3u);
    EXPECT_FALSE(logText().contains(QStringLiteral("other:3128")));
}

TEST_F(SystemProxyTest, anUnreadableSettingsFileMeansNoManualProxyButSavingFails) {
    placeFile(QStringLiteral("settings.json"), "[\"not an object\"]");
    m_environment->insert(QStringLiteral("https_proxy"), QStringLiteral("proxy.corp:3128"));
    SystemProxy& proxy = resolver();
    EXPECT_EQ(testsupport::runTask(proxy.getProxyForUrl()), QStringLiteral("PROXY proxy.corp:3128"));
    EXPECT_EQ(proxy.value().manual, std::nullopt);
    EXPECT_TRUE(logText().contains(QStringLiteral("SystemProxy.getProxyForUrl could not read the manual proxy: ")));
    EXPECT_ANY_THROW(testsupport::runTask(proxy.saveManualProxyConfig(QStringLiteral("PROXY m:1"))));
    EXPECT_EQ(proxy.value().manual, std::nullopt);
    EXPECT_EQ(proxy.findProxy(QUrl(QStringLiteral("https://api.example.test"))), QStringLiteral("PROXY proxy.corp:3128"));
}

}  // namespace
