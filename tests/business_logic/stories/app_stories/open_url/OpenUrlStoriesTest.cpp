#include "business_logic/stories/app_stories/open_url/OpenUrlStories.h"

#include "business_logic/platform_and_web_services/DeploymentSettings.h"
#include "business_logic/platform_and_web_services/platform/OpenUrl.h"

#include "support/AsyncTestSupport.h"
#include "support/RecordingErrorReporter.h"

#include <gtest/gtest.h>

namespace {

class OpenUrlStoriesTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_previous = setUrlOpener([this](const QUrl& url) {
            opened << url.toString();
            return opens;
        });
    }
    void TearDown() override { setUrlOpener(m_previous); }

    QStringList opened;
    bool opens = true;
    ScopedRecordingReporter reporter;

private:
    UrlOpener m_previous;
};

TEST_F(OpenUrlStoriesTest, OnlyWebAddressesAreOpenedAndFailuresAreReported) {
    testsupport::runTask(storyOpenUrl(QStringLiteral("https://example.com/help?x=1")));
    testsupport::runTask(storyOpenUrl(QStringLiteral("example.org")));
    testsupport::runTask(storyOpenUrl(QStringLiteral("file:///etc/passwd")));
    testsupport::runTask(storyOpenUrl(QStringLiteral("javascript:alert(1)")));
    opens = false;
    testsupport::runTask(storyOpenUrl(QStringLiteral("https://example.com/")));

    EXPECT_EQ(opened, (QStringList{QStringLiteral("https://example.com/help?x=1"), QStringLiteral("https://example.org"),
                                   QStringLiteral("https://example.com/")}));
    ASSERT_EQ(reporter->reports.size(), 3u);
    for (const auto& report : reporter->reports) EXPECT_EQ(report.context, QStringLiteral("storyOpenUrl"));
}

TEST_F(OpenUrlStoriesTest, TheReleaseNotesAreUnderThePublicWebsite) {
    testsupport::runTask(storyOpenReleaseNotes());
    opens = false;
    testsupport::runTask(storyOpenReleaseNotes());
    const QString notes = DeploymentSettings::fromBuild().publicWebsiteOrigin + QStringLiteral("/resources/release-notes/app");
    EXPECT_EQ(opened, (QStringList{notes, notes}));
    ASSERT_EQ(reporter->reports.size(), 1u);
    EXPECT_EQ(reporter->reports[0].context, QStringLiteral("storyOpenReleaseNotes"));
}

}  // namespace
