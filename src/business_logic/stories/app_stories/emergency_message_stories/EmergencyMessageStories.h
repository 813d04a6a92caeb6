#pragma once

// The emergency message the maker may broadcast (an incident notice in French
// and English): fetched from the personal server while the application is
// visible, again after the interval the server gives, and shown by the
// banner (emergencyMessageBannerState) when it is meant for this version,
// this moment and this platform. The application shell launches the fetch
// each time the application becomes visible and pauses it each time it is
// hidden. UI thread only.

#include "business_logic/external_models/emergency_message/EmergencyMessage.h"

#include <QCoroTask>

#include <chrono>
#include <memory>

// Gives the current message and the interval before the next fetch; a
// replaceable service of the registry.
class EmergencyMessageFetcher {
public:
    virtual ~EmergencyMessageFetcher() = default;
    virtual QCoro::Task<EmergencyMessageWithCheckInterval> fetchEmergencyMessage() = 0;
};

// "get-emergency-message" through the registered personal server client, the
// dates of the message parsed. Any failure (no client, transport, server, an
// answer that cannot be read) is reported under "fetchEmergencyMessage" and
// gives no message and 60 minutes.
class HttpEmergencyMessageFetcher final : public EmergencyMessageFetcher {
public:
    QCoro::Task<EmergencyMessageWithCheckInterval> fetchEmergencyMessage() override;
};

class EmergencyMessageStories {
public:
    // The interval after a failure, or when the server gives none that can be used.
    static constexpr std::chrono::seconds kDefaultFetchPeriod{60 * 60};

    // The registry's fetcher; HttpEmergencyMessageFetcher registered on first use.
    static std::shared_ptr<EmergencyMessageFetcher> emergencyMessageFetcher();

    // A fetch cycle runs from a launch to the next pause or failure; a launch
    // while one runs does nothing. Otherwise: logs
    // "launchEmergencyMessagePeriodicFetch", marks the cycle active and fetches
    // at once. Each fetch of the cycle: the message (a failing fetcher is
    // reported under "EmergencyMessageStories._fetchEmergencyMessage" and
    // gives the banner's own message and 60 minutes), then a one-shot timer of
    // the interval (serverIntervalToPeriod, default 60 minutes; only while the
    // cycle is still the active one) for the next fetch, then the banner: no
    // message, or one not to be shown: closed without message; otherwise that
    // message, open when it was open or when the message differs from the one
    // held (by value), else left closed. A failure ends the cycle and is
    // reported under "EmergencryMessageStories.launchEmergencyMessagePeriodicFetch".
    static QCoro::Task<> launchEmergencyMessagePeriodicFetch();
    // Ends the cycle and cancels its timer.
    static void pauseEmergencyMessagePeriodicFetch();
    // Flips the banner's open flag, its message kept.
    static void toggleEmergencyMessageBanner();

    // Whether a message is to be shown now: the current version (without
    // suffix) within its bounds, now (dateTimeProvider) at or after its
    // publishDate and before its maxDate, and the hide flag of the platform
    // (platformAbstracter: hideLinux here) false. A malformed
    // version raises VersionFormatException.
    static bool shouldShowEmergencyMessage(const EmergencyMessage& message);

    // Whether a cycle is active, and whether its timer is pending (tests).
    static bool isFetchCycleActive();
    static bool hasPendingFetch();
};
