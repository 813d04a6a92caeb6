// The remembered browser-extension sessions against the desktop's real secret
// store: ctest runs these tests on a private session bus, once with an
// unlocked keyring daemon serving the Secret Service and once with no secret
// service reachable (tests/CMakeLists.txt); the other runs skip them.

#include "business_logic/platform_and_web_services/local_filesystem/LocalFilesTestDirectory.h"
#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/BrowserExtensionUnsafeConfigPersistor.h"
#include "business_logic/platform_and_web_services/platform/SessionSecretStore.h"
#include "support/AsyncTestSupport.h"
#include "support/PrivateSecretService.h"
#include "support/RecordingErrorReporter.h"

#include <QDirIterator>

#include <gtest/gtest.h>

namespace {

using testsupport::runTask;

const QString kKeyA = QStringLiteral("q+/9sPzYx0xXhYcM5Gp0i4bqZy5lB1m+ZBfRmmuH8w0=");
const QString kKeyB = QStringLiteral("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=");

std::vector<AuthorizedSessions> twoSessions() {
    return {{QStringLiteral("bus-s-1"), kKeyA, BrowserApp::firefox}, {QStringLiteral("bus-s-2"), kKeyB, BrowserApp::googlechrome}};
}

class SecretServicePrivateBusTest : public localfilestest::LocalFilesTestDirectory {
protected:
    void SetUp() override {
        LocalFilesTestDirectory::SetUp();
        if (!testsupport::onPrivateSecretServiceBus()) GTEST_SKIP() << "needs the private bus of ctest";
        ASSERT_TRUE(testsupport::waitForSecretService());
    }
    void TearDown() override {
        BrowserExtensionUnsafeConfigPersistor::resetUnavailableLog();
        LocalFilesTestDirectory::TearDown();
    }
    ScopedRecordingReporter reporter;
};

TEST_F(SecretServicePrivateBusTest, ACacheIsWrittenReadBackByANewProgramStateAndRemoved) {
    runTask(BrowserExtensionUnsafeConfigPersistor::setCache(50123, twoSessions()));
    EXPECT_FALSE(readBytes(QStringLiteral("settings.json")).contains(kKeyA.toUtf8()));

    // As after a restart: the settings read again from the file, the keys from the keyring.
    SimpleStorage::forgetCachedMap();
    const auto cache = runTask(BrowserExtensionUnsafeConfigPersistor::getCache());
    ASSERT_TRUE(cache.has_value());
    EXPECT_EQ(cache->port, 50123);
    EXPECT_EQ(cache->authorizedSessions, twoSessions());
    const SessionSecretStore::ReadResult stored = runTask(SessionSecretStore::secretService()->read(QStringLiteral("bus-s-2")));
    EXPECT_EQ(stored.outcome, SessionSecretStore::Outcome::ok);
    EXPECT_EQ(stored.secret, kKeyB);

    // A later cache without the second session removes its item; removing the cache removes the rest.
    runTask(BrowserExtensionUnsafeConfigPersistor::setCache(50124, {twoSessions()[0]}));
    EXPECT_EQ(runTask(SessionSecretStore::secretService()->read(QStringLiteral("bus-s-2"))).outcome,
              SessionSecretStore::Outcome::notFound);
    runTask(BrowserExtensionUnsafeConfigPersistor::removeCache());
    EXPECT_EQ(runTask(SessionSecretStore::secretService()->read(QStringLiteral("bus-s-1"))).outcome,
              SessionSecretStore::Outcome::notFound);
    EXPECT_FALSE(runTask(BrowserExtensionUnsafeConfigPersistor::getCache()).has_value());
    EXPECT_TRUE(reporter->reports.empty());
}

class NoSecretServiceTest : public localfilestest::LocalFilesTestDirectory {
protected:
    void SetUp() override {
        LocalFilesTestDirectory::SetUp();
        if (qgetenv("TESSARYN_NO_SECRET_SERVICE") != "1") GTEST_SKIP() << "needs the bus of ctest without a secret service";
    }
    void TearDown() override {
        BrowserExtensionUnsafeConfigPersistor::resetUnavailableLog();
        LocalFilesTestDirectory::TearDown();
    }
    ScopedRecordingReporter reporter;
};

TEST_F(NoSecretServiceTest, ThePortIsKeptAndNoKeyIsWrittenAnywhere) {
    runTask(BrowserExtensionUnsafeConfigPersistor::setCache(50123, twoSessions()));
    EXPECT_EQ(readBytes(QStringLiteral("settings.json")),
              QByteArray(R"({"BROWSER_EXTENSION_QUICK_MODE_CACHE":{"port":50123,"authorizedSessions":[]}})"));
    const auto cache = runTask(BrowserExtensionUnsafeConfigPersistor::getCache());
    ASSERT_TRUE(cache.has_value());
    EXPECT_EQ(cache->port, 50123);
    EXPECT_TRUE(cache->authorizedSessions.empty());

    // No clear-text fallback: no file under the home of this run holds a key.
    const QString home = qEnvironmentVariable("HOME");
    ASSERT_FALSE(home.isEmpty());
    QDirIterator files(home, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QByteArray bytes = file.readAll();
        EXPECT_FALSE(bytes.contains(kKeyA.toUtf8()) || bytes.contains(kKeyB.toUtf8())) << file.fileName().toStdString();
    }
}

}  // namespace
