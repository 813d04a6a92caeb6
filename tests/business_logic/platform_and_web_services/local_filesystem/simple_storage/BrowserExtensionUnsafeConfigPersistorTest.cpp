// The remembered quick-mode sessions: ids and browsers in the settings file,
// keys in the secret store only.

#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/BrowserExtensionUnsafeConfigPersistor.h"

#include "business_logic/platform_and_web_services/local_filesystem/LocalFilesTestDirectory.h"
#include "support/AsyncTestSupport.h"
#include "support/MemorySessionSecretStore.h"
#include "support/RecordingErrorReporter.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using testsupport::runTask;

// The two keys differ, so that a changed key or keys swapped between sessions show in a
// comparison.
const QString kKeyA = QStringLiteral("q+/9sPzYx0xXhYcM5Gp0i4bqZy5lB1m+ZBfRmmuH8w0=");
const QString kKeyB = QStringLiteral("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=");

// The settings file lies in the fixture's directory, the keys go to a store in memory and reports
// to a recorder, so a test can check apart what reached each of them.
class QuickModeCachePersistorTest : public localfilestest::LocalFilesTestDirectory {
protected:
    void TearDown() override {
        // The missing secret store is logged once and that is remembered beyond a test. Without
        // the reset, a later test that counts the log line could find none.
        BrowserExtensionUnsafeConfigPersistor::resetUnavailableLog();
        LocalFilesTestDirectory::TearDown();
    }
    static std::vector<AuthorizedSessions> twoSessions() {
        // One known browser and BrowserApp::unknown, which is stored under a name of its own and
        // has to come back as the same value.
        return {{QStringLiteral("s-1"), kKeyA, BrowserApp::firefox}, {QStringLiteral("s-2"), kKeyB, BrowserApp::unknown}};
    }
    ScopedRecordingReporter reporter;
    testsupport::ScopedMemorySecretStore secrets;
};

TEST_F(QuickModeCachePersistorTest, KeysGoToTheSecretStoreAndComeBackWithTheSessions) {
    runTask(BrowserExtensionUnsafeConfigPersistor::setCache(50123, twoSessions()));

    const QByteArray settings = readBytes(QStringLiteral("settings.json"));
    // The whole file is compared, so a key that slipped into it would fail the test as surely as a
    // wrong port.
    EXPECT_EQ(settings, QByteArray(R"({"BROWSER_EXTENSION_QUICK_MODE_CACHE":{"port":50123,"authorizedSessions":)"
                                   R"([{"sessionId":"s-1","browser":"firefox"},{"sessionId":"s-2","browser":"unknown"}]}})"));
    EXPECT_EQ(secrets->items.size(), 2);

    // Drops the settings held in memory, so that the next getCache has to take them from
    // settings.json.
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
    // One key is gone and the other is replaced by a text that is no key. Both lead to the same
    // result: the session is dropped and the call does not fail.
    secrets->items.remove(QStringLiteral("s-1"));
    secrets->items.insert(QStringLiteral("s-2"), QStringLiteral("not a key"));
    const auto cache = runTask(BrowserExtensionUnsafeConfigPersistor::getCache());
    ASSERT_TRUE(cache.has_value());
    EXPECT_EQ(cache->port, 50123);
    // An empty list is still a cache: the port does not depend on the keys and is kept.
    EXPECT_TRUE(cache->authorizedSessions.empty());
}

TEST_F(QuickModeCachePersistorTest, WithoutASecretStoreOnlyThePortIsKeptAndNoKeyIsWritten) {
    secrets->unavailable = true;
    runTask(BrowserExtensionUnsafeConfigPersistor::setCache(50123, twoSessions()));
    // The second call is there for the log, which has to hold one line for both calls and not one
    // for each.
    runTask(BrowserExtensionUnsafeConfigPersistor::setCache(50123, twoSessions()));
    const QByteArray settings = readBytes(QStringLiteral("settings.json"));
    // The sessions are left out of the file as well, since their keys could not be found again on
    // the next read.
    EXPECT_EQ(settings, QByteArray(R"({"BROWSER_EXTENSION_QUICK_MODE_CACHE":{"port":50123,"authorizedSessions":[]}})"));
    EXPECT_TRUE(secrets->items.isEmpty());
    EXPECT_EQ(reporter->logs.filter(QStringLiteral("no secret store available")).size(), 1);
    const auto cache = runTask(BrowserExtensionUnsafeConfigPersistor::getCache());
    ASSERT_TRUE(cache.has_value());
    EXPECT_EQ(cache->port, 50123);
}

TEST_F(QuickModeCachePersistorTest, OnlyTheItemsThatChangedReachTheSecretStore) {
    using Persistor = BrowserExtensionUnsafeConfigPersistor;
    const AuthorizedSessions s1{QStringLiteral("s-1"), kKeyA, BrowserApp::firefox};
    const AuthorizedSessions s2{QStringLiteral("s-2"), kKeyB, BrowserApp::unknown};
    const AuthorizedSessions s3{QStringLiteral("s-3"), kKeyA, BrowserApp::googlechrome};
    // Same id and browser as s1 with another key, so only a comparison of the keys can tell that
    // the store has to be written.
    const AuthorizedSessions s1Rekeyed{QStringLiteral("s-1"), kKeyB, BrowserApp::firefox};
    // The three numbers are the store calls made during this step alone, and stored holds the ids
    // left after it, sorted. Each step starts from the state the one before it left, so their
    // order matters.
    struct Step {
        const char* what;
        std::function<QCoro::Task<>()> run;
        int writes;
        int removes;
        int reads;
        QStringList stored;
    };
    // In "one re-keyed, one gone" the sessions go from s1, s2, s3 to s1Rekeyed, s3. The key of s-1
    // changed and is written, s-2 is no longer listed and is removed, and s-3 is the same and
    // costs no call: one write and one remove.
    const std::vector<Step> steps{
        {"two sessions", [&] { return Persistor::setCache(50123, {s1, s2}); }, 2, 0, 0, {"s-1", "s-2"}},
        {"the same again", [&] { return Persistor::setCache(50123, {s1, s2}); }, 0, 0, 0, {"s-1", "s-2"}},
        {"one more", [&] { return Persistor::setCache(50123, {s1, s2, s3}); }, 1, 0, 0, {"s-1", "s-2", "s-3"}},
        {"one re-keyed, one gone", [&] { return Persistor::setCache(50123, {s1Rekeyed, s3}); }, 1, 1, 0, {"s-1", "s-3"}},
        {"another port", [&] { return Persistor::setPort(50124); }, 0, 0, 0, {"s-1", "s-3"}},
        {"a new run reads the keys",
         [&]() -> QCoro::Task<> {
             // Both memories are emptied, as at a new start: what is known of the secret store and
             // the settings map. The two keys then have to be read from the store, and what was
             // read is known again, so the next step writes nothing.
             Persistor::forgetKnownItems();
             SimpleStorage::forgetCachedMap();
             const auto cache = co_await Persistor::getCache();
             // EXPECT and not ASSERT, whose plain return is not allowed in a coroutine. A missing
             // cache becomes an empty one here and fails the comparison, instead of an empty
             // optional being read.
             EXPECT_EQ(cache.value_or(BrowserExtensionQuickModeCache{}).authorizedSessions,
                       (std::vector<AuthorizedSessions>{s1Rekeyed, s3}));
         },
         0, 0, 2, {"s-1", "s-3"}},
        {"and writes none of them again", [&] { return Persistor::setCache(50124, {s1Rekeyed, s3}); }, 0, 0, 0, {"s-1", "s-3"}},
        {"all removed", [&] { return Persistor::removeCache(); }, 0, 2, 0, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // The store counts over the whole test, so a step is measured by the difference before and
        // after it.
        const int writes = secrets->writes;
        const int removes = secrets->removes;
        const int reads = secrets->reads;
        runTask(step.run());
        EXPECT_EQ(secrets->writes - writes, step.writes);
        EXPECT_EQ(secrets->removes - removes, step.removes);
        EXPECT_EQ(secrets->reads - reads, step.reads);
        QStringList items = secrets->items.keys();
        items.sort();
        EXPECT_EQ(items, step.stored);
    }
    EXPECT_TRUE(reporter->reports.empty());
}

TEST_F(QuickModeCachePersistorTest, WritesRunOneAtATimeAndTheLatestStateWins) {
    using Persistor = BrowserExtensionUnsafeConfigPersistor;
    // Holds back the store's answer until it is opened, so that the first write stays under way
    // while the other calls are made.
    testsupport::Gate storeAnswers;
    secrets->hold = &storeAnswers;
    std::vector<QCoro::Task<>> writes;
    writes.push_back(Persistor::setCache(50123, {{QStringLiteral("s-1"), kKeyA, BrowserApp::firefox}}));
    // Only once the first write has reached the store is it certain that the calls below arrive
    // while it is running.
    testsupport::spinUntil([&] { return secrets->writes == 1; });
    // Asked while the first one waits for the store: only the last state is written.
    writes.push_back(Persistor::setCache(50123, {{QStringLiteral("s-2"), kKeyB, BrowserApp::firefox}}));
    writes.push_back(Persistor::removeCache());
    writes.push_back(Persistor::setCache(50123, {{QStringLiteral("s-3"), kKeyB, BrowserApp::safari}}));
    // Changes the port alone and keeps the sessions asked for just before it, so the last state is
    // port 50124 with s-3.
    writes.push_back(Persistor::setPort(50124));
    // Lets the waiting calls go as far as they can; without this, the unchanged counters below
    // would prove little.
    testsupport::drainEvents();
    EXPECT_EQ(secrets->writes, 1);
    EXPECT_EQ(secrets->removes, 0);

    storeAnswers.open();
    // Every task is run to its end, including those whose state was overtaken before it was
    // written: they too have to finish.
    for (QCoro::Task<>& write : writes) runTask(std::move(write));
    EXPECT_EQ(secrets->mostRunning, 1);
    EXPECT_EQ(secrets->writes, 2) << "s-1, then s-3 only";
    // The key of s-1 was already in the store when the later states were asked for, so it had to
    // be removed again. The key of s-2 was not written at all.
    EXPECT_EQ(secrets->items.keys(), QStringList{QStringLiteral("s-3")});
    EXPECT_EQ(readBytes(QStringLiteral("settings.json")),
              QByteArray(R"({"BROWSER_EXTENSION_QUICK_MODE_CACHE":{"port":50124,"authorizedSessions":)"
                         R"([{"sessionId":"s-3","browser":"safari"}]}})"));
    EXPECT_TRUE(reporter->reports.empty());
}

TEST_F(QuickModeCachePersistorTest, ADamagedValueReadsAsNoCacheAndIsReported) {
    // The values are a port that is a text, port 0, a session without an id, and an array in place
    // of the object. One malformed session makes the whole cache unreadable, unlike a missing key,
    // which drops only its own session.
    for (const char* stored : {R"({"BROWSER_EXTENSION_QUICK_MODE_CACHE":{"port":"x","authorizedSessions":[]}})",
                               R"({"BROWSER_EXTENSION_QUICK_MODE_CACHE":{"port":0,"authorizedSessions":[]}})",
                               R"({"BROWSER_EXTENSION_QUICK_MODE_CACHE":{"port":5,"authorizedSessions":[{"browser":"firefox"}]}})",
                               R"({"BROWSER_EXTENSION_QUICK_MODE_CACHE":[1]})"}) {
        SCOPED_TRACE(stored);
        // Emptied on each pass, so that the count of one below belongs to this value alone.
        reporter->reports.clear();
        placeFile(QStringLiteral("settings.json"), stored);
        // placeFile does not go through SimpleStorage, so a map still in memory would hide the new
        // content.
        SimpleStorage::forgetCachedMap();
        EXPECT_FALSE(runTask(BrowserExtensionUnsafeConfigPersistor::getCache()).has_value());
        // ASSERT, because the next line reads the first report and needs it to exist.
        ASSERT_EQ(reporter->reports.size(), 1u);
        EXPECT_EQ(reporter->reports[0].context, QStringLiteral("BrowserExtensionUnsafeConfigPersistor.getCache"));
    }
}

}  // namespace
