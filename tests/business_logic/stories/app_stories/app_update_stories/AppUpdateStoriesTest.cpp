/*
 * Runs the update check against a scripted version fetcher, fake timers and a recording reporter.
 * A test sets the app version and the fetcher's answer, runs a check, then looks at the offers the
 * callback received and at the repeating timer left behind. The stories are static and the
 * services sit in a process-wide registry, so the timer, the version override and the vault list
 * would carry over to the next test if TearDown did not clear them. The last test covers doUpdate,
 * which opens the download page while the loader is shown.
 */
#include "business_logic/stories/app_stories/app_update_stories/AppUpdateStories.h"

#include "business_logic/business_state/app_indicators/LoadingState.h"
#include "business_logic/business_state/vault_list/FakeVaultOrchestrators.h"
#include "business_logic/platform_and_web_services/DeploymentSettings.h"
#include "business_logic/platform_and_web_services/api/TessarynApi.h"
#include "business_logic/platform_and_web_services/platform/OpenUrl.h"
#include "business_logic/stories/app_stories/AppCollaborators.h"

#include "support/AsyncTestSupport.h"
#include "support/FakeAppTimers.h"
#include "support/RecordingErrorReporter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

using testsupport::FakeAppTimers;
using testsupport::runTask;

namespace {

// Counts a call before deciding whether to fail, so failed fetches are counted too. The body is a
// coroutine, so the exception reaches the code that awaits the task rather than the plain call to
// fetch.
class FakeVersionFetcher final : public FetchAppVersionInformations {
public:
    QCoro::Task<AppVersionInformationsDto> fetch() override {
        ++calls;
        if (fails) throw std::runtime_error("unreachable");
        // A copy: co_return of a member would move from it.
        co_return AppVersionInformationsDto(answer);
    }
    AppVersionInformationsDto answer;
    bool fails = false;
    int calls = 0;
};

// The android entry is newer than any Linux version used here, so picking the wrong platform would
// show up as an offer of 9.9.9. With no linuxVersion it is the only entry. The 120 minutes differ
// from the 360 used as fallback, which tells a served interval from a default one.
AppVersionInformationsDto appVersions(const char* minimum, std::optional<QString> linuxVersion, double minutes = 120) {
    AppVersionInformationsDto dto;
    dto.minimumAllowedAppVersion = QString::fromLatin1(minimum);
    dto.mostRecentVersionByPlatform = {{QStringLiteral("android"), QStringLiteral("9.9.9")}};
    if (linuxVersion) dto.mostRecentVersionByPlatform.emplace_back(QStringLiteral("linux"), *linuxVersion);
    dto.appVersionCheckIntervalInMinutes = minutes;
    return dto;
}

class AppUpdateStoriesTest : public ::testing::Test {
protected:
    void SetUp() override {
        vaultlisttest::resetVaultListValues();
        ServiceRegistry::instance().registerService<FetchAppVersionInformations>(fetcher);
        setAppStoriesVersionForTests(QStringLiteral("7.3.0"));
    }
    // The timer is stopped first, while the fetcher is still registered and the fake timers still
    // exist.
    void TearDown() override {
        AppUpdateStories::stopCheckingForAppUpdates();
        ServiceRegistry::instance().unregisterService<FetchAppVersionInformations>();
        setAppStoriesVersionForTests(std::nullopt);
        vaultlisttest::resetVaultListValues();
    }

    // Runs one check; the offers the callback got.
    std::vector<AppUpdateOffer> check() {
        std::vector<AppUpdateOffer> offers;
        // The callback writes to a local vector and the story keeps it for later ticks. A test
        // that uses check() must therefore not fire the timer afterwards; the tick test calls the
        // story directly with a vector of its own.
        runTask(AppUpdateStories::checkForAdvertizedAppUpdates([&offers](const AppUpdateOffer& offer) {
            offers.push_back(offer);
        }));
        return offers;
    }
    // Gives no value unless exactly one timer is active, so comparing the result with a period
    // fails both when no timer was armed and when a second one was added.
    std::optional<std::chrono::milliseconds> armedPeriod() const {
        if (timers.activeCount() != 1) return std::nullopt;
        EXPECT_EQ(timers.active(0)->mode, AppTimer::Mode::repeating);
        return timers.active(0)->interval;
    }

    FakeAppTimers timers;
    ScopedRecordingReporter reporter;
    std::shared_ptr<FakeVersionFetcher> fetcher = std::make_shared<FakeVersionFetcher>();
};

// An empty offer means the callback must not be called at all.
struct AppUpdateOfferCase {
    const char* label;
    const char* current;
    const char* minimum;
    std::optional<QString> linuxVersion;
    std::optional<AppUpdateOffer> offer;
};

TEST_F(AppUpdateStoriesTest, TheCallbackIsToldOfANewerLinuxVersionAndWhetherItBlocks) {
    const std::nullopt_t none = std::nullopt;
    const AppUpdateOfferCase cases[] = {
        {"below the minimum: blocking", "7.3.0", "7.4.0", QStringLiteral("7.5.0"),
         AppUpdateOffer{QStringLiteral("7.3.0"), QStringLiteral("7.4.0"), true}},
        {"above the minimum: not blocking", "7.3.0", "7.0.0", QStringLiteral("7.5.0"),
         AppUpdateOffer{QStringLiteral("7.3.0"), QStringLiteral("7.5.0"), false}},
        {"up to date", "7.5.0", "7.0.0", QStringLiteral("7.5.0"), none},
        {"newer than advertised", "7.6.0", "7.0.0", QStringLiteral("7.5.0"), none},
        {"a suffix is dropped", "7.3.0-beta+12", "7.0.0", QStringLiteral("7.3.1"),
         AppUpdateOffer{QStringLiteral("7.3.0"), QStringLiteral("7.3.1"), false}},
        {"no linux entry", "7.3.0", "7.4.0", none, none},
    };
    for (const AppUpdateOfferCase& c : cases) {
        SCOPED_TRACE(c.label);
        setAppStoriesVersionForTests(QString::fromLatin1(c.current));
        fetcher->answer = appVersions(c.minimum, c.linuxVersion);
        const std::vector<AppUpdateOffer> offers = check();
        if (c.offer) EXPECT_EQ(offers, std::vector<AppUpdateOffer>{*c.offer});
        else EXPECT_TRUE(offers.empty());
        // The timer is armed in every case, with the server's interval.
        EXPECT_EQ(armedPeriod(), std::chrono::minutes(120));
    }
    EXPECT_TRUE(reporter->reports.empty());
    // One log entry for each row of the table, so the 6 has to change when a row is added or
    // removed.
    EXPECT_EQ(reporter->logs.count(QStringLiteral("checkForAdvertizedAppUpdates")), 6);
}

TEST_F(AppUpdateStoriesTest, EachTickChecksAgainWithTheSameCallbackAndOneTimerIsKept) {
    fetcher->answer = appVersions("7.0.0", QStringLiteral("7.5.0"), 30);
    std::vector<AppUpdateOffer> offers;
    runTask(AppUpdateStories::checkForAdvertizedAppUpdates([&offers](const AppUpdateOffer& offer) { offers.push_back(offer); }));
    ASSERT_EQ(timers.activeCount(), 1u);
    // The second answer differs in two ways that the tick must pick up: the minimum rises above
    // 7.3.0, which turns the offer into a blocking one, and the interval goes from 30 to 60
    // minutes.
    fetcher->answer = appVersions("7.4.0", QStringLiteral("7.5.0"), 60);
    FakeAppTimers::fire(timers.active(0));
    // Firing only starts the check. Waiting for the second offer also makes the access to
    // offers[1] below valid.
    testsupport::spinUntil([&] { return offers.size() == 2; });
    EXPECT_TRUE(offers[1].isBlocking);
    EXPECT_EQ(fetcher->calls, 2);
    EXPECT_EQ(timers.activeCount(), 1u);
    EXPECT_EQ(armedPeriod(), std::chrono::minutes(60));

    AppUpdateStories::stopCheckingForAppUpdates();
    EXPECT_EQ(timers.activeCount(), 0u);
    EXPECT_FALSE(AppUpdateStories::isCheckingForAppUpdates());
}

// The two bounds act differently. Less than half a minute, zero, negative or NaN gives the default
// of 360 minutes, while anything above 7 days is cut to 7 days: 10081 minutes is one more than 7 *
// 24 * 60. Fractions are cut to whole seconds, so 1.99 minutes, or 119.4 seconds, becomes 119.
TEST_F(AppUpdateStoriesTest, ServerIntervalsAreUsedWithinBoundsAndOtherwiseGiveTheDefault) {
    const struct {
        double minutes;
        std::chrono::milliseconds period;
    } cases[] = {
        {0.5, std::chrono::seconds(30)},          {0.4, std::chrono::minutes(360)},
        {0, std::chrono::minutes(360)},           {-10, std::chrono::minutes(360)},
        {std::nan(""), std::chrono::minutes(360)}, {1.5, std::chrono::seconds(90)}, {1.99, std::chrono::seconds(119)},
        {1e12, std::chrono::hours(7 * 24)},       {10081, std::chrono::hours(7 * 24)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minutes);
        fetcher->answer = appVersions("7.0.0", QStringLiteral("7.0.0"), c.minutes);
        // Nothing stops the timer between rows, so each check also has to leave a single timer
        // with the new period.
        check();
        EXPECT_EQ(armedPeriod(), c.period);
    }
}

TEST_F(AppUpdateStoriesTest, AFailingFetchGivesTheDefaultsSilently) {
    fetcher->fails = true;
    EXPECT_TRUE(check().empty());
    EXPECT_EQ(armedPeriod(), std::chrono::minutes(360));

    // No fetcher and no personal server client: the real fetcher cannot work either.
    ServiceRegistry::instance().unregisterService<FetchAppVersionInformations>();
    // SetUp does not register this service; removing it here rules out one left over from
    // elsewhere in the process.
    ServiceRegistry::instance().unregisterService<TessarynApi>();
    EXPECT_TRUE(check().empty());
    EXPECT_EQ(armedPeriod(), std::chrono::minutes(360));
    EXPECT_TRUE(reporter->reports.empty());
}

TEST_F(AppUpdateStoriesTest, AProVaultPreventingThePopUpStopsTheCheckBeforeAnyRequest) {
    // With 7.3.0 installed this answer yields an offer, as the first check proves, so the empty
    // result of the second check comes from the vault list.
    fetcher->answer = appVersions("7.4.0", QStringLiteral("7.5.0"));
    EXPECT_EQ(check().size(), 1u);
    ASSERT_EQ(timers.activeCount(), 1u);
    const auto running = timers.active(0);

    PersistableVaultList list = PersistableVaultList::empty();
    ProVaultPublicDescription description = vaultlisttest::FakeProOrchestrator::describe(
        3, QStringLiteral("Bank"), QStringLiteral("a@bank.example"));
    list.proVaultList = {description.copyWith(ProVaultConfig{QStringLiteral("Bank"), true, std::nullopt})};
    vaultListOrchestrator().setRawVaultList(list);

    EXPECT_TRUE(check().empty());
    // Still the one call of the first check: the second ended before it reached the fetcher.
    EXPECT_EQ(fetcher->calls, 1);
    // The running timer keeps running; none is added.
    EXPECT_EQ(timers.all().size(), 1u);
    EXPECT_TRUE(running->active);
}

// The versions are compared after a successful fetch, and the timer gets the served 120 minutes
// although the comparison fails. The last row is made of digits only, but its first number does
// not fit in 64 bits.
TEST_F(AppUpdateStoriesTest, AMalformedVersionIsReportedAndTheTimerStays) {
    const struct {
        const char* current;
        const char* minimum;
        const char* linuxVersion;
    } cases[] = {
        {"beta-7.3.0", "7.0.0", "7.5.0"},  // starts with a letter: compared as ""
        {"7.3.0", "7.0.0", "7.x.0"},
        {"7.3.0", "seven", "7.5.0"},
        {"7.3.0", "7.0.0", "99999999999999999999.0.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.linuxVersion);
        // The reporter is shared by all rows, and each must add exactly one report.
        reporter->reports.clear();
        setAppStoriesVersionForTests(QString::fromLatin1(c.current));
        fetcher->answer = appVersions(c.minimum, QString::fromLatin1(c.linuxVersion));
        EXPECT_TRUE(check().empty());
        ASSERT_EQ(reporter->reports.size(), 1u);
        EXPECT_EQ(reporter->reports[0].context, QStringLiteral("checkForAppUpdates"));
        EXPECT_EQ(armedPeriod(), std::chrono::minutes(120));
    }
}

TEST_F(AppUpdateStoriesTest, DoUpdateOpensTheLinuxDownloadPageWithTheLoaderShown) {
    std::vector<std::pair<QString, bool>> opened;
    bool opens = true;
    const UrlOpener previous = setUrlOpener([&](const QUrl& url) {
        // Reads the loader state at the moment of opening, since it is hidden again by the time
        // doUpdate has finished.
        opened.emplace_back(url.toString(), loadingStateNotifier().value().shown);
        return opens;
    });
    runTask(AppUpdateStories::doUpdate());
    opens = false;
    runTask(AppUpdateStories::doUpdate());
    // The opener refers to locals of this test, so it must be put back before they go. An ASSERT
    // placed above this line could return early and skip that.
    setUrlOpener(previous);

    const QString page = DeploymentSettings::fromBuild().publicWebsiteOrigin + QStringLiteral("/fr/downloads/linux");
    EXPECT_EQ(opened, (std::vector<std::pair<QString, bool>>{{page, true}, {page, true}}));
    EXPECT_FALSE(loadingStateNotifier().value().shown);
    EXPECT_EQ(reporter->logs, (QStringList{QStringLiteral("doUpdate"), QStringLiteral("doUpdate")}));
    // Two runs but one report: it comes from the second, where the opener returned false. The
    // loader is hidden after that failure too.
    ASSERT_EQ(reporter->reports.size(), 1u);
    EXPECT_EQ(reporter->reports[0].context, QStringLiteral("doUpdate"));
}

}  // namespace
