/*
 * Keeps the emergency banner up to date through a chain of fetches, where one fetch arms the
 * one-shot timer that starts the next. An answer passes through the version, date and platform
 * tests before it reaches the banner state. Launch, pause and the running fetch share one cycle
 * record; its generation number tells a fetch whether the cycle it belongs to is still the current
 * one.
 */
#include "business_logic/stories/app_stories/emergency_message_stories/EmergencyMessageStories.h"

#include "business_logic/business_state/vault_values/EmergencyMessageBannerState.h"
#include "business_logic/platform_and_web_services/api/TessarynApi.h"
#include "business_logic/services/RemoveSuffixFromVersion.h"
#include "business_logic/services/foundation/AppTimer.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "business_logic/services/foundation/StateError.h"
#include "business_logic/services/version_compare/VersionCompare.h"
#include "business_logic/stories/app_stories/AppCollaborators.h"

#include <cstdint>
#include <exception>
#include <utility>

namespace {

// In minutes, like the interval of an answer; the same hour as kDefaultFetchPeriod, which is in
// seconds.
constexpr double kFallbackIntervalMinutes = 60.0;

// The generation only grows. A first launch makes it 1, a pause 2 and a second launch 3: a fetch
// of launch 1 that ends now finds the cycle active, but 3 is not 1, so it leaves the new cycle's
// timer alone.
struct EmergencyFetchCycle {
    bool active = false;
    // Changes at each launch and pause: a fetch of an ended cycle arms nothing.
    uint64_t generation = 0;
    std::unique_ptr<AppTimer> timer;
};

EmergencyFetchCycle& emergencyFetchCycle() {
    static EmergencyFetchCycle cycle;
    return cycle;
}

// Handing back the banner's own message keeps a notice on screen when a fetcher fails, as long as
// it still passes the display tests. HttpEmergencyMessageFetcher turns its failures into an answer
// itself, so this catch serves a fetcher that cannot be created or one that lets its failure out.
QCoro::Task<EmergencyMessageWithCheckInterval> fetchEmergencyMessageOrBannersOwn() {
    try {
        const std::shared_ptr<EmergencyMessageFetcher> fetcher = EmergencyMessageStories::emergencyMessageFetcher();
        co_return co_await fetcher->fetchEmergencyMessage();
    } catch (...) {
        reportException(std::current_exception(), QStringLiteral("EmergencyMessageStories._fetchEmergencyMessage"));
        EmergencyMessageWithCheckInterval own;
        own.message = emergencyMessageBannerState().value().message;
        own.checkIntervalInMinutes = kFallbackIntervalMinutes;
        co_return own;
    }
}

bool shouldDisplayOnCurrentVersion(const EmergencyMessage& message) {
    const QString current = removeSuffixFromVersion(appStoriesCurrentVersion());
    // Both bounds are tested first, since the two lines below look at one bound alone. With only a
    // maxVersion of 3.2.0, version 3.2.0 shows the message and 3.2.1 does not; without bounds
    // every version shows it.
    if (message.minVersion && message.maxVersion)
        return isVersionBetweenVersions(*message.minVersion, *message.maxVersion, current);
    if (message.maxVersion) return isVersionLowerOrEqual(current, *message.maxVersion);
    if (message.minVersion) return isVersionGreaterOrEqual(current, *message.minVersion);
    return true;
}

// The start is inclusive and the end exclusive: published at 10:00 with a maxDate of 12:00, a
// message shows at 10:00 and no longer at 12:00. A missing date leaves its side open. The clock is
// read once, so both tests judge the same moment.
bool isMessagePublishable(const EmergencyMessage& message) {
    const DateTimeValue now = dateTimeProvider()->now();
    const bool started = !message.publishDate || !now.isBefore(*message.publishDate);
    const bool ended = message.maxDate && !now.isBefore(*message.maxDate);
    return started && !ended;
}

// The message's hide flag of the platform we run on.
bool shouldDisplayOnPlatform(const EmergencyMessage& message) {
    const QString platform = platformAbstracter()->platformName().toLower();
    if (platform == QStringLiteral("linux")) return !message.hideLinux;
    if (platform == QStringLiteral("windows")) return !message.hideWindows;
    if (platform == QStringLiteral("macos")) return !message.hideMacOS;
    if (platform == QStringLiteral("ios")) return !message.hideIOS;
    if (platform == QStringLiteral("android")) return !message.hideAndroid;
    // A platform name without a hide flag shows the message.
    return true;
}

// Declared ahead because the fetch and the arming of its timer refer to each other.
QCoro::Task<> runEmergencyFetch(uint64_t generation);

// One-shot, because the next delay comes from the next answer. The timer carries the generation it
// was armed with, so the whole chain keeps the number of its launch.
void armNextEmergencyFetch(uint64_t generation, double minutes) {
    const std::chrono::seconds period = serverIntervalToPeriod(minutes, EmergencyMessageStories::kDefaultFetchPeriod);
    emergencyFetchCycle().timer = startAppTimer(period, AppTimer::Mode::singleShot, [generation] {
        fireAndForget(runEmergencyFetch(generation),
                      QStringLiteral("EmergencryMessageStories.launchEmergencyMessagePeriodicFetch"));
    });
}

// One fetch of the cycle of that generation (steps 3 to 6; 7 on failure).
QCoro::Task<> runEmergencyFetch(uint64_t generation) {
    EmergencyFetchCycle& cycle = emergencyFetchCycle();
    try {
        const EmergencyMessageWithCheckInterval fetched = co_await fetchEmergencyMessageOrBannersOwn();
        // Tested after the wait, since a pause or a new launch may have come meanwhile.
        if (cycle.active && cycle.generation == generation) armNextEmergencyFetch(generation, fetched.checkIntervalInMinutes);

        if (!fetched.message || !EmergencyMessageStories::shouldShowEmergencyMessage(*fetched.message)) {
            emergencyMessageBannerState().setValue(EmergencyMessageBannerState{false, std::nullopt});
            co_return;
        }
        // Read after the fetch, so a toggle made while it waited is kept. A closed banner holding
        // A stays closed when A comes again and opens for B; a banner without a message opens for
        // any message to be shown.
        const EmergencyMessageBannerState held = emergencyMessageBannerState().value();
        const bool isNew = !held.message || !(*held.message == *fetched.message);
        emergencyMessageBannerState().setValue(EmergencyMessageBannerState{held.isExpanded || isNew, fetched.message});
    } catch (...) {
        // The timer may already be armed here, for instance when a malformed version bound raises
        // in the display tests, so it is cancelled too. Without the generation test, a late
        // failure of an old fetch would end a newer cycle.
        if (cycle.generation == generation) {
            cycle.active = false;
            cycle.timer.reset();
        }
        reportException(std::current_exception(),
                        QStringLiteral("EmergencryMessageStories.launchEmergencyMessagePeriodicFetch"));
    }
}

}  // namespace

// A failure becomes an answer without a message, so the cycle goes on with the next fetch in 60
// minutes while the banner is closed.
QCoro::Task<EmergencyMessageWithCheckInterval> HttpEmergencyMessageFetcher::fetchEmergencyMessage() {
    try {
        const std::shared_ptr<TessarynApi> api = ServiceRegistry::instance().get<TessarynApi>();
        if (!api) throw StateError("The personal server client is not registered.");
        const EmergencyMessageResponseDto answer = co_await api->getEmergencyMessage();
        co_return EmergencyMessageWithCheckInterval::fromDTO(answer);
    } catch (...) {
        reportException(std::current_exception(), QStringLiteral("fetchEmergencyMessage"));
        EmergencyMessageWithCheckInterval none;
        none.checkIntervalInMinutes = kFallbackIntervalMinutes;
        co_return none;
    }
}

std::shared_ptr<EmergencyMessageFetcher> EmergencyMessageStories::emergencyMessageFetcher() {
    return registeredOrDefault<EmergencyMessageFetcher, HttpEmergencyMessageFetcher>();
}

QCoro::Task<> EmergencyMessageStories::launchEmergencyMessagePeriodicFetch() {
    EmergencyFetchCycle& cycle = emergencyFetchCycle();
    if (cycle.active) co_return;
    addLog(QStringLiteral("launchEmergencyMessagePeriodicFetch"));
    // Set before the first wait, so that a second launch during the fetch returns above. The task
    // completes after the first fetch, not at the end of the cycle.
    cycle.active = true;
    const uint64_t generation = ++cycle.generation;
    co_await runEmergencyFetch(generation);
}

// Cancelling the timer does not stop a fetch that already waits for its answer; the cleared flag
// and the new generation keep that one from arming another.
void EmergencyMessageStories::pauseEmergencyMessagePeriodicFetch() {
    EmergencyFetchCycle& cycle = emergencyFetchCycle();
    cycle.active = false;
    ++cycle.generation;
    cycle.timer.reset();
}

void EmergencyMessageStories::toggleEmergencyMessageBanner() {
    EmergencyMessageBannerState state = emergencyMessageBannerState().value();
    state.isExpanded = !state.isExpanded;
    emergencyMessageBannerState().setValue(std::move(state));
}

bool EmergencyMessageStories::shouldShowEmergencyMessage(const EmergencyMessage& message) {
    // The version test runs first, so a malformed bound raises even when the dates or the platform
    // would have excluded the message.
    return shouldDisplayOnCurrentVersion(message) && isMessagePublishable(message) && shouldDisplayOnPlatform(message);
}

bool EmergencyMessageStories::isFetchCycleActive() { return emergencyFetchCycle().active; }

// False during the first fetch of a cycle, although the cycle is already active: the timer is
// armed once the answer is in.
bool EmergencyMessageStories::hasPendingFetch() {
    const EmergencyFetchCycle& cycle = emergencyFetchCycle();
    return cycle.timer && cycle.timer->isActive();
}
