/*
 * Runs the stories that test and save a manual proxy setting against a local fake web server, with
 * settings kept by the local-files fixture. A failed connection test comes back to the caller as
 * text and is not reported, while a failed save is reported under the story's name. The fixture
 * sets up the loopback transport before each test, and both stories depend on that setup.
 */
#include "business_logic/stories/proxy_manual_settings/ProxyManualSettingsStories.h"

#include "business_logic/platform_and_web_services/api/ProxiedRequest.h"
#include "business_logic/platform_and_web_services/local_filesystem/LocalFilesTestDirectory.h"

#include "support/AsyncTestSupport.h"
#include "support/FakeHttpServer.h"
#include "support/LoopbackHttpSettings.h"
#include "support/RecordingErrorReporter.h"

#include <gtest/gtest.h>

using testsupport::FakeReply;
using testsupport::runTask;

namespace {

// The web origin the test asks for is a local fake.
class ProxyManualSettingsStoriesTest : public localfilestest::LocalFilesTestDirectory {
protected:
    void SetUp() override {
        LocalFilesTestDirectory::SetUp();
        testsupport::setUpLoopbackTransport(origin.origin(), std::chrono::seconds(10));
    }
    void TearDown() override {
        // The proxy goes down before the base fixture, in the reverse order of SetUp.
        ProxiedRequest::tearDownProxy();
        LocalFilesTestDirectory::TearDown();
    }

    testsupport::FakeHttpServer origin;
    ScopedRecordingReporter reporter;
};

TEST_F(ProxyManualSettingsStoriesTest, TheTestCompletesWithNoneOrTheExactTextOfItsFailureAndReportsNothing) {
    // The replies are used up in order: the 503 answers the test with a null config, the 200 the
    // one with DIRECT. Swapping the two calls below would break both expectations.
    origin.replySequence("GET", QStringLiteral("/"), {FakeReply::status(503), FakeReply::status(200)});
    EXPECT_EQ(runTask(storyTestManualProxyConfig(QString())),
              QStringLiteral("Exception: Request to ") + origin.origin() +
                  QStringLiteral(" returned a status 503 instead of 200."));
    EXPECT_EQ(runTask(storyTestManualProxyConfig(QStringLiteral("DIRECT"))), std::nullopt);

    // A proxy that refuses the connection: the transport's own failure, as text.
    const std::optional<QString> refused = runTask(storyTestManualProxyConfig(QStringLiteral("PROXY 127.0.0.1:1")));
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->startsWith(QStringLiteral("Exception: "))) << refused->toStdString();

    // One log line for each of the three runs, failed or not.
    EXPECT_EQ(reporter->logs.count(QStringLiteral("storyTestManualProxyConfig")), 3);
    EXPECT_TRUE(reporter->reports.empty());
}

TEST_F(ProxyManualSettingsStoriesTest, SavingStoresOrClearsTheManualProxy) {
    runTask(storySaveManualProxyConfig(QStringLiteral("proxy.example:3128")));
    EXPECT_EQ(runTask(SimpleStorage::get<QString>(QStringLiteral("MANUAL_PROXY_CONFIG"))), QStringLiteral("proxy.example:3128"));
    runTask(storySaveManualProxyConfig(QString()));
    // Saving a null string removes the entry, so the read gives nullopt and not an empty string.
    EXPECT_EQ(runTask(SimpleStorage::get<QString>(QStringLiteral("MANUAL_PROXY_CONFIG"))), std::nullopt);
    EXPECT_EQ(reporter->logs.count(QStringLiteral("storySaveManualProxyConfig")), 2);
    EXPECT_TRUE(reporter->reports.empty());

    // Without the proxy resolver: reported.
    ProxiedRequest::tearDownProxy();
    runTask(storySaveManualProxyConfig(QStringLiteral("proxy.example:3128")));
    ASSERT_EQ(reporter->reports.size(), 1u);
    EXPECT_EQ(reporter->reports[0].context, QStringLiteral("storySaveManualProxyConfig"));
}

}  // namespace
