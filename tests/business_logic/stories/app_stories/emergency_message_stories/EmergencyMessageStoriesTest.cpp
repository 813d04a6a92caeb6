/*
 * Tests the periodic fetch of emergency messages in two parts. The first drives the story with a
 * fake fetcher, a fixed clock and fake timers: a launch fetches at once, the answer sets or clears
 * the banner, and a single-shot timer is armed for the next fetch. The banner, the fetch cycle and
 * the services are process-wide, so the fixture resets them around each test. The second part runs
 * the HTTP fetcher against a local server and checks how it reads good and bad answers.
 */
#include "business_logic/stories/app_stories/emergency_message_stories/EmergencyMessageStories.h"

#include "business_logic/business_state/vault_values/EmergencyMessageBannerState.h"
#include "business_logic/platform_and_web_services/api/ProxiedRequest.h"
#include "business_logic/platform_and_web_services/api/TessarynApi.h"
#include "business_logic/stories/app_stories/AppCollaborators.h"

#include "support/AsyncTestSupport.h"
#include "support/FakeAppTimers.h"
#include "support/FakeEmergencyMessageFetcher.h"
#include "support/FakeHttpServer.h"
#include "support/LoopbackHttpSettings.h"
#include "support/RecordingErrorReporter.h"

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>

using testsupport::FakeAppTimers;
using testsupport::runTask;

namespace {

// Compared as a whole with the context in the report, so its spelling has to stay the same as the
// one the story uses.
const QString kCycleContext = QStringLiteral("EmergencryMessageStories.launchEmergencyMessagePeriodicFetch");

// A day in March 2025, in local time. The result is dereferenced unchecked, so day and hour must
// form a valid date.
DateTimeValue emergencyAt(int day, int hour) { return *DateTimeValue::fromLocalFields(2025, 3, day, hour, 0); }

// Time stands still at 10 March, 12:00, which lets a test place a bound exactly at now or one
// microsecond after it.
class EmergencyFakeClock final : public DateTimeProvider {
public:
    DateTimeValue now() const override { return current; }
    DateTimeValue current = emergencyAt(10, 12);
};

using FakeEmergencyFetcher = testsupport::FakeEmergencyMessageFetcher;

// A message for every version and moment, built anew each time (equal by value).
EmergencyMessage emergencyIncident(const QString& text = QStringLiteral("Incident")) {
    EmergencyMessage message;
    // Both languages derive from the same text, so another text gives a message that is unequal to
    // the default one.
    message.texts = {{QStringLiteral("fr"), text + QStringLiteral(" (fr)")}, {QStringLiteral("en"), text}};
    message.link = QStringLiteral("https://status.example/incident");
    return message;
}

class EmergencyMessageStoriesTest : public ::testing::Test {
protected:
    // The default answer is a message without bounds and a 30-minute interval, which differs from
    // the 60-minute fallback.
    void SetUp() override {
        ServiceRegistry::instance().registerService<EmergencyMessageFetcher>(fetcher);
        ServiceRegistry::instance().registerService<DateTimeProvider>(clock);
        setAppStoriesVersionForTests(QStringLiteral("7.3.0"));
        emergencyMessageBannerState().setValue({});
        answer(emergencyIncident(), 30);
    }
    // The cycle is paused before events are drained, so that work already queued runs while the
    // fakes are still registered. The banner is cleared after that, because such work could still
    // set it.
    void TearDown() override {
        EmergencyMessageStories::pauseEmergencyMessagePeriodicFetch();
        testsupport::drainEvents();
        emergencyMessageBannerState().setValue({});
        ServiceRegistry::instance().unregisterService<EmergencyMessageFetcher>();
        ServiceRegistry::instance().unregisterService<DateTimeProvider>();
        setAppStoriesVersionForTests(std::nullopt);
    }

    // Affects fetches made from now on; a timer that is already armed keeps its interval.
    void answer(std::optional<EmergencyMessage> message, double minutes) {
        fetcher->answer.message = std::move(message);
        fetcher->answer.checkIntervalInMinutes = minutes;
    }
    static void launch() { runTask(EmergencyMessageStories::launchEmergencyMessagePeriodicFetch()); }
    // The pending fetch runs.
    void fireNextFetch() {
        // An ASSERT in a helper leaves only the helper. The test itself goes on after a failure
        // here.
        ASSERT_EQ(timers.activeCount(), 1u);
        const int before = fetcher->calls;
        FakeAppTimers::fire(timers.active(0));
        // The count is taken relative to the calls made before, so the helper works at any point
        // of a test. It shows only that the fetch was made; draining the events afterwards lets
        // the banner update and the next timer follow.
        testsupport::spinUntil([&] { return fetcher->calls == before + 1; });
        testsupport::drainEvents();
    }
    static const EmergencyMessageBannerState& banner() { return emergencyMessageBannerState().value(); }

    FakeAppTimers timers;
    ScopedRecordingReporter reporter;
    std::shared_ptr<FakeEmergencyFetcher> fetcher = std::make_shared<FakeEmergencyFetcher>();
    std::shared_ptr<EmergencyFakeClock> clock = std::make_shared<EmergencyFakeClock>();
};

// The change is applied to a message without bounds, so a row sets only the fields it is about.
struct EmergencyDisplayCase {
    const char* label;
    const char* currentVersion;
    std::function<void(EmergencyMessage&)> change;
    bool shown;
};

// The window includes publishDate and excludes maxDate: a message published at this very moment is
// shown, one that ends at this moment is not. Both version bounds are inclusive, and a suffix such
// as -beta is ignored, so 7.3.0-beta still falls under a maxVersion of 7.3.0.
TEST_F(EmergencyMessageStoriesTest, AMessageIsShownForItsVersionsWindowAndPlatform) {
    const DateTimeValue now = clock->current;
    const EmergencyDisplayCase cases[] = {
        {"no bounds", "7.3.0", [](EmergencyMessage&) {}, true},
        {"maxDate equal to now", "7.3.0", [now](EmergencyMessage& m) { m.maxDate = now; }, false},
        {"maxDate just after now", "7.3.0", [now](EmergencyMessage& m) { m.maxDate = now.addMicroseconds(1); }, true},
        {"publishDate equal to now", "7.3.0", [now](EmergencyMessage& m) { m.publishDate = now; }, true},
        {"publishDate after now", "7.3.0", [now](EmergencyMessage& m) { m.publishDate = now.addMicroseconds(1); }, false},
        {"inside the window", "7.3.0",
         [](EmergencyMessage& m) {
             // From 9 March 00:00 to 11 March 00:00, around the clock's 10 March 12:00.
             m.publishDate = emergencyAt(9, 0);
             m.maxDate = emergencyAt(11, 0);
         },
         true},
        {"only minVersion equal to the current one", "7.3.0",
         [](EmergencyMessage& m) { m.minVersion = QStringLiteral("7.3.0"); }, true},
        {"only minVersion above", "7.3.0", [](EmergencyMessage& m) { m.minVersion = QStringLiteral("7.3.1"); }, false},
        {"only maxVersion below", "7.3.0", [](EmergencyMessage& m) { m.maxVersion = QStringLiteral("7.2.99"); }, false},
        {"only maxVersion equal", "7.3.0", [](EmergencyMessage& m) { m.maxVersion = QStringLiteral("7.3.0"); }, true},
        {"between both bounds", "7.3.0",
         [](EmergencyMessage& m) {
             m.minVersion = QStringLiteral("7.0.0");
             // The upper bound equals the current version, so this row also relies on the bound
             // being inclusive.
             m.maxVersion = QStringLiteral("7.3.0");
         },
         true},
        {"a -beta build is its version", "7.3.0-beta",
         [](EmergencyMessage& m) { m.maxVersion = QStringLiteral("7.3.0"); }, true},
        {"hidden on Linux", "7.3.0", [](EmergencyMessage& m) { m.hideLinux = true; }, false},
        {"hidden elsewhere only", "7.3.0",
         [](EmergencyMessage& m) {
             // All the other platforms are hidden at once; none of these flags may affect Linux.
             m.hideWindows = true;
             m.hideMacOS = true;
             m.hideIOS = true;
             m.hideAndroid = true;
         },
         true},
    };
    for (const EmergencyDisplayCase& c : cases) {
        SCOPED_TRACE(c.label);
        setAppStoriesVersionForTests(QString::fromLatin1(c.currentVersion));
        // Built anew for each row, since the change edits the message in place.
        EmergencyMessage message = emergencyIncident();
        c.change(message);
        EXPECT_EQ(EmergencyMessageStories::shouldShowEmergencyMessage(message), c.shown);
    }
}

TEST_F(EmergencyMessageStoriesTest, TwoLaunchesStartOneCycleAndAPauseThenALaunchFetchesAtOnce) {
    launch();
    EXPECT_TRUE(banner().isExpanded);
    EXPECT_EQ(banner().message, emergencyIncident());
    launch();
    // The second launch found a running cycle: it made no fetch, added no timer and, as checked
    // below, wrote no log entry.
    EXPECT_EQ(fetcher->calls, 1);
    ASSERT_EQ(timers.activeCount(), 1u);
    EXPECT_EQ(timers.active(0)->interval, std::chrono::minutes(30));
    // The timer fires once and each fetch arms the next one, so the interval can follow the latest
    // answer.
    EXPECT_EQ(timers.active(0)->mode, AppTimer::Mode::singleShot);
    EXPECT_EQ(reporter->logs, QStringList{QStringLiteral("launchEmergencyMessagePeriodicFetch")});

    fireNextFetch();
    EXPECT_EQ(timers.activeCount(), 1u);

    EmergencyMessageStories::pauseEmergencyMessagePeriodicFetch();
    EXPECT_EQ(timers.activeCount(), 0u);
    EXPECT_FALSE(EmergencyMessageStories::isFetchCycleActive());
    // The banner survives the pause.
    EXPECT_EQ(banner().message, emergencyIncident());
    launch();
    // One fetch from the first launch, one from the timer and one from the launch after the pause,
    // which did not wait for the 30 minutes.
    EXPECT_EQ(fetcher->calls, 3);
    EXPECT_EQ(timers.activeCount(), 1u);
}

// The banner opens again only when the message differs by value from the one it holds. Getting an
// equal message in a new answer is not enough to undo the user's choice.
TEST_F(EmergencyMessageStoriesTest, ABannerTheUserClosedStaysClosedForAnEqualMessage) {
    launch();
    EmergencyMessageStories::toggleEmergencyMessageBanner();
    EXPECT_FALSE(banner().isExpanded);
    EXPECT_EQ(banner().message, emergencyIncident());

    answer(emergencyIncident(), 30);  // the same message, from a new answer
    fireNextFetch();
    EXPECT_FALSE(banner().isExpanded);

    answer(emergencyIncident(QStringLiteral("Another emergencyIncident")), 30);
    fireNextFetch();
    EXPECT_TRUE(banner().isExpanded);
    EXPECT_EQ(banner().message, emergencyIncident(QStringLiteral("Another emergencyIncident")));

    // No message, or one not to be shown: closed, without message.
    EmergencyMessage expired = emergencyIncident();
    // A maxDate equal to now already counts as expired.
    expired.maxDate = clock->current;
    answer(expired, 30);
    fireNextFetch();
    EXPECT_EQ(banner(), EmergencyMessageBannerState{});
    // Brings a message back first, so that the empty answer that follows has something to clear.
    answer(emergencyIncident(), 30);
    fireNextFetch();
    answer(std::nullopt, 30);
    fireNextFetch();
    EXPECT_EQ(banner(), EmergencyMessageBannerState{});
}

TEST_F(EmergencyMessageStoriesTest, AFailingFetcherKeepsTheMessageAndRetriesInSixtyMinutes) {
    launch();
    // Closing the banner first lets the test show that a failed fetch neither drops the message
    // nor opens it again.
    EmergencyMessageStories::toggleEmergencyMessageBanner();
    fetcher->fails = true;
    fireNextFetch();
    EXPECT_EQ(banner().message, emergencyIncident());
    EXPECT_FALSE(banner().isExpanded);
    ASSERT_EQ(timers.activeCount(), 1u);
    // The last good answer asked for 30 minutes, so the 60 is the fallback and not a reuse of the
    // earlier interval.
    EXPECT_EQ(timers.active(0)->interval, std::chrono::minutes(60));
    ASSERT_EQ(reporter->reports.size(), 1u);
    EXPECT_EQ(reporter->reports[0].context, QStringLiteral("EmergencyMessageStories._fetchEmergencyMessage"));
    EXPECT_TRUE(EmergencyMessageStories::isFetchCycleActive());
}

// Zero and negative values give the default of 60 minutes, half a minute is still accepted as 30
// seconds, and a huge value is cut to 7 days.
TEST_F(EmergencyMessageStoriesTest, ServerIntervalsAreBounded) {
    for (const auto& [minutes, period] : std::vector<std::pair<double, std::chrono::milliseconds>>{
             {0, std::chrono::minutes(60)}, {-1, std::chrono::minutes(60)}, {0.5, std::chrono::seconds(30)},
             {1e9, std::chrono::hours(7 * 24)}}) {
        SCOPED_TRACE(minutes);
        // Without the pause, the launch would find the cycle of the previous row still running and
        // would not fetch the new answer.
        EmergencyMessageStories::pauseEmergencyMessagePeriodicFetch();
        answer(emergencyIncident(), minutes);
        launch();
        ASSERT_EQ(timers.activeCount(), 1u);
        EXPECT_EQ(timers.active(0)->interval, period);
    }
}

// Unlike a failing fetcher, which is retried after 60 minutes, a version that cannot be compared
// leaves no timer behind. Nothing more is fetched until launch is called again.
TEST_F(EmergencyMessageStoriesTest, AMalformedVersionEndsTheCycleUntilTheNextLaunch) {
    EmergencyMessage message = emergencyIncident();
    message.minVersion = QStringLiteral("seven");
    answer(message, 30);
    launch();
    EXPECT_FALSE(EmergencyMessageStories::isFetchCycleActive());
    EXPECT_EQ(timers.activeCount(), 0u);
    ASSERT_EQ(reporter->reports.size(), 1u);
    EXPECT_EQ(reporter->reports[0].context, kCycleContext);

    answer(emergencyIncident(), 30);
    launch();
    // The first launch did fetch before it failed on the version, so the second launch makes the
    // count 2.
    EXPECT_EQ(fetcher->calls, 2);
    EXPECT_TRUE(EmergencyMessageStories::isFetchCycleActive());
    EXPECT_EQ(banner().message, emergencyIncident());
}

// The default fetcher against a local personal server.
class HttpEmergencyMessageFetcherTest : public ::testing::Test {
protected:
    // The service and the transport both point at the origin of the local server, so the request
    // of the fetcher ends there.
    void SetUp() override {
        testsupport::setUpLoopbackTransport(server.origin(), std::chrono::seconds(10));
        ServiceRegistry::instance().registerService<TessarynApi>(
            std::make_shared<TessarynApi>(QStringLiteral("7.3.0"), server.origin()));
    }
    void TearDown() override {
        ServiceRegistry::instance().unregisterService<TessarynApi>();
        ProxiedRequest::tearDownProxy();
    }
    // The reply is set up before the fetch starts, and its status is 200 for any body, so the bad
    // cases are about content alone. The fetcher is a local that stays alive until runTask has
    // returned its result.
    EmergencyMessageWithCheckInterval fetchAnswering(const char* body) {
        server.reply("POST", "/api2/get-emergency-message", testsupport::FakeReply::jsonText(200, body));
        HttpEmergencyMessageFetcher fetcher;
        return runTask(fetcher.fetchEmergencyMessage());
    }

    testsupport::FakeHttpServer server;
    ScopedRecordingReporter reporter;
};

TEST_F(HttpEmergencyMessageFetcherTest, AnAnswerIsReadAndABadOneGivesNoMessageAndSixtyMinutes) {
    const EmergencyMessageWithCheckInterval read = fetchAnswering(
        R"({"emergencyMessage":{"publishDate":"2025-03-09T08:00:00.000Z","en":"Down","minVersion":"7.0.0"},)"
        R"("emergencyMessageCheckFrequencyMinutes":15})");
    ASSERT_TRUE(read.message);
    EXPECT_EQ(read.message->minVersion, QStringLiteral("7.0.0"));
    EXPECT_TRUE(read.message->publishDate);
    // 15 is not the fallback value, so this proves that the interval was read from the answer.
    EXPECT_EQ(read.checkIntervalInMinutes, 15.0);
    EXPECT_TRUE(reporter->reports.empty());

    // The first two bodies carry a valid interval of 15 and still give 60: one bad field in the
    // message discards the whole answer. The third has a null message and no interval, and the
    // last is an array instead of an object.
    for (const char* body : {R"({"emergencyMessage":{"publishDate":"yesterday"},"emergencyMessageCheckFrequencyMinutes":15})",
                             R"({"emergencyMessage":{"en":42},"emergencyMessageCheckFrequencyMinutes":15})",
                             R"({"emergencyMessage":null})", R"([1,2])"}) {
        SCOPED_TRACE(body);
        // The reporter is cleared because each body must cause exactly one report of its own.
        reporter->reports.clear();
        const EmergencyMessageWithCheckInterval none = fetchAnswering(body);
        EXPECT_FALSE(none.message);
        EXPECT_EQ(none.checkIntervalInMinutes, 60.0);
        ASSERT_EQ(reporter->reports.size(), 1u);
        EXPECT_EQ(reporter->reports[0].context, QStringLiteral("fetchEmergencyMessage"));
    }
}

}  // namespace
