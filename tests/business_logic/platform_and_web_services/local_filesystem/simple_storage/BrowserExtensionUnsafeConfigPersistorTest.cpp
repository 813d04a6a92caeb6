// The remembered quick-mode sessions: ids and browsers in the settings file,
// keys in the secret store only.

#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/BrowserExtensionUnsafeConfigPersistor.h"

#include "business_logic/platform_and_web_services/local_filesystem/LocalFilesTestDirectory.h"
#include "support/AsyncTestSupport.h"
#include "support/MemorySessionSecretStore.h"
#include "support/RecordingErrorReporter.h"

#include <gtest/gtest.h>

namespace {

using testsupport::runTask;

const QString kKeyA = QStringLiteral("q+/9sPzYx0xXhYcM5Gp0i4bqZy5lB1m+ZBfRmmuH8w0=");
const QString kKeyB = QStringLiteral("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=");

class QuickModeCachePersistorTest : public localfilestest::LocalFilesTestDirectory {
protected:
    void TearDown() override {
        BrowserExtensionUnsafeConfigPersistor::resetUnavailableLog();
        LocalFilesTestDirectory::TearDown();
    }
    static std::vector<AuthorizedSessions> twoSessions() {
        return {{QStringLiteral("s-1"), kKeyA, BrowserApp::firefox}, {QStringLiteral("s-2"), kKeyB, BrowserApp::unknown}};
    }
    ScopedRecordingReporter reporter;
    testsupport::ScopedMemorySecretStore secrets;
};

TEST_F(QuickModeCachePersistorTest, KeysGoToTheSecretStoreAndComeBackWithTheSessions) {
    runTask(BrowserExtensionUnsafeConfigPersistor::setCache(50123, twoSessions()));

    const QByteArray settings = readBytes(QStringLiteral("settings.json"));
    EXPECT_EQ(settings, QByteArray(R"({"BROWSER_EXTENSION_QUICK_MODE_CACHE":{"port":50123,"authorizedSessions":)"
                                   R"([{"sessionId":"s-1","browser":"firefox"},{"sessionId":"s-2","browser":"unknown"}]}})"));
    EXPECT_EQ(secrets->items.size(), 2);

    SimpleStorage::forgetCachedMap();
    const auto cache = runTask(BrowserExtensionUnsafeConfigPersistor::getCache());
    ASSERT_TRUE(cache.has_value());
    EXPECT_EQ(cache->port, 50123);
    EXPECT_EQ(cache->authorizedSessions, twoSessions());

    // A later cache without s-2 removes its key; removing all removes the rest.
    runTask(BrowserExtensionUnsafeConfigPersistor::setCache(50124, {twoSessions()[0]}));
    EXPECT_EQ(secrets->items.keys(), QStringList{QStringLiteral("s-1")});
    runTask(BrowserExtensionUnsafeConfigPersistor::removeCache());
    EXPECT_TRUE(secrets->items.isEmpty());
    EXPECT_FALSE(runTask(BrowserExtensionUnsafeConfigPersistor::getCache()).has_value());
    EXPECT_TRUE(reporter->logs.contains(QStringLiteral("BrowserExtensionUnsafeConfigPersistor.removeCache")));
}

TEST_F(QuickModeCachePersistorTest, ASessionWhoseKeyIsMissingOrDamagedIsDropped) {
    runTask(BrowserExtensionUnsafeConfigPersistor::setCache(50123, twoSessions()));
    secrets->items.remove(QStringLiteral("s-1"));
    secrets->items.insert(QStringLiteral("s-2"), QStringLiteral("not a key"));
    const auto cache = runTask(BrowserExtensionUnsafeConfigPersistor::getCache());
    ASSERT_TRUE(cache.has_value());
    EXPECT_EQ(cache->port, 50123);
    EXPECT_TRUE(cache->authorizedSessions.empty());
}

TEST_F(QuickModeCachePersistorTest, WithoutASecretStoreOnlyThePortIsKeptAndNoKeyIsWritten) {
    secrets->unavailable = true;
    runTask(BrowserExtensionUnsafeConfigPersistor::setCache(50123, twoSessions()));
    runTask(BrowserExtensionUnsafeConfigPersistor::setCache(50123, twoSessions()));
    const QByteArray settings = readBytes(QStringLiteral("settings.json"));
    EXPECT_EQ(settings, QByteArray(R"({"BROWSER_EXTENSION_QUICK_MODE_CACHE":{"port":50123,"authorizedSessions":[]}})"));
    EXPECT_TRUE(secrets->items.isEmpty());
    EXPECT_EQ(reporter->logs.filter(QStringLiteral("no secret store available")).size(), 1);
    const auto cache = runTask(BrowserExtensionUnsafeConfigPersistor::getCache());
    ASSERT_TRUE(cache.has_value());
    EXPECT_EQ(cache->port, 50123);
}

TEST_F(QuickModeCachePersistorTest, ADamagedValueReadsAsNoCacheAndIsReported) {
    for (const char* stored : {R"({"BROWSER_EXTENSION_QUICK_MODE_CACHE":{"port":"x","authorizedSessions":[]}})",
                               R"({"BROWSER_EXTENSION_QUICK_MODE_CACHE":{"port":0,"authorizedSessions":[]}})",
                               R"({"BROWSER_EXTENSION_QUICK_MODE_CACHE":{"port":5,"authorizedSessions":[{"browser":"firefox"}]}})",
                               R"({"BROWSER_EXTENSION_QUICK_MODE_CACHE":[1]})"}) {
        SCOPED_TRACE(stored);
        reporter->reports.clear();
        placeFile(QStringLiteral("settings.json"), stored);
        SimpleStorage::forgetCachedMap();
        EXPECT_FALSE(runTask(BrowserExtensionUnsafeConfigPersistor::getCache()).has_value());
        ASSERT_EQ(reporter->reports.size(), 1u);
        EXPECT_EQ(reporter->reports[0].context, QStringLiteral("BrowserExtensionUnsafeConfigPersistor.getCache"));
    }
}

}  // namespace
