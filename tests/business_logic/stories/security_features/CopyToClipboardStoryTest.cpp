#include "business_logic/stories/security_features/CopyToClipboardStory.h"

#include "business_logic/stories/security_features/SecureClipboardPreferenceStories.h"

#include "support/AsyncTestSupport.h"
#include "support/RecordingErrorReporter.h"

#include <gtest/gtest.h>

namespace {

const QString kCopiedSecret = QStringLiteral("s3cr3t-copied-value");

// This program has no graphical application: the clipboard cannot be written,
// which is the failure the story must handle.
TEST(CopyToClipboardStoryTest, ANullTextCallsNoCallbackAndAFailureIsReportedWithoutTheText) {
    ScopedRecordingReporter reporter;
    QStringList calls;
    const auto onError = [&calls] { calls << QStringLiteral("onError"); };
    const auto onSuccess = [&calls] { calls << QStringLiteral("onSuccess"); };

    testsupport::runTask(storyCopyToClipboard(std::nullopt, true, onError, onSuccess));
    EXPECT_TRUE(calls.isEmpty());

    for (const bool sensitive : {true, false}) {
        testsupport::runTask(storyCopyToClipboard(kCopiedSecret, sensitive, onError, onSuccess));
    }
    EXPECT_EQ(calls, (QStringList{QStringLiteral("onError"), QStringLiteral("onError")}));
    ASSERT_EQ(reporter->reports.size(), 2u);
    for (const auto& report : reporter->reports) {
        EXPECT_EQ(report.context, QStringLiteral("storyCopyToClipboard"));
        EXPECT_FALSE(report.message.contains(kCopiedSecret));
    }
    // Nothing is logged, so the copied text never reaches the log.
    EXPECT_TRUE(reporter->logs.isEmpty());
}

}  // namespace
