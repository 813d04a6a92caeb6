#pragma once

// The delays of the automatic lock: the twelve delays a user may choose, the
// resolution of a vault's effective delay from its stored values (the user's
// choice and what its Pro server imposes), the three values the vault screens
// show, and the stories that read and set them. The notifiers follow the
// current vault (see AutolockWatcher, which also installs the resolution run
// after a Pro server's delays are stored).

#include "business_logic/services/foundation/ObservableValue.h"

#include <QCoroTask>

#include <array>
#include <cstdint>
#include <optional>

struct AutolockDurationOption {
    const char* label;
    int64_t seconds;
};

// "0s" 0, "30s" 30, "45s" 45, "1min" 60, "3min" 180, "5min" 300, "15min" 900,
// "30min" 1800, "1h" 3600, "3h" 10800, "6h" 21600, "12h" 43200, in this order.
const std::array<AutolockDurationOption, 12>& platformDurationOptions();
// Whether seconds is the delay of one of the options.
bool isAutolockDurationOption(int64_t seconds);

// The delay when nothing else decides.
inline constexpr int64_t platformDefaultDuration = 1800;
// The longest delay offered when no Pro server sets one.
inline constexpr int64_t kDefaultMaxAutolockDelay = 43200;

struct AutolockDelayState {
    int64_t delay = platformDefaultDuration;
    int64_t maxDelay = kDefaultMaxAutolockDelay;
    bool operator==(const AutolockDelayState&) const = default;
};

// The resolution, a pure function (seconds; a negative server value counts as
// none):
//   1. no stored delay, or one that is no option: the server default, or
//      1800 without one;
//   2. else without a server maximum: the stored delay;
//   3. else the smaller of the stored delay and the server maximum;
//   4. a result that is no option becomes 1800;
//   5. a result above the server maximum becomes the largest option not above it.
// maxDelay is the server maximum, or 43200 without one.
AutolockDelayState resolveAutolockDelay(std::optional<int64_t> serverDefault, std::optional<int64_t> serverMax,
                                        std::optional<int64_t> storedDelay);

// Effective delay of the vault on screen, in seconds; 1800 at start.
ObservableValue<int64_t>& autolockDelayNotifier();
// Longest delay the settings screen offers for it; 43200 at start.
ObservableValue<int64_t>& autolockMaxDelayNotifier();
// Its lock-with-the-desktop-session preference; false at start.
ObservableValue<bool>& shouldAutolockWithSessionState();

// The resolution, its result put into the two delay notifiers.
void _initAutolockDelayState(std::optional<int64_t> serverDefault, std::optional<int64_t> serverMax,
                             std::optional<int64_t> storedDelay);

// The resolution over the vault's stored delay, server default and server
// maximum, read in that order; a failed read passes on.
QCoro::Task<AutolockDelayState> readAutolockDelayState(int64_t vaultIndex);

// Logs "storyInitAutolockDelay"; with a current vault, its resolution from its
// stored values into the notifiers. Failures are reported under the story's
// name; the notifiers then keep their values.
QCoro::Task<> storyInitAutolockDelay();

// Logs "storySetAutolockDelay " and the value ("null" for none); none ends the
// story; otherwise stores it for the current vault, then sets
// autolockDelayNotifier to it. No bound is applied (the settings screen
// offers only options up to autolockMaxDelayNotifier). Without a current vault,
// or when the write fails: reported under "storySetAutolockDelay".
QCoro::Task<> storySetAutolockDelay(std::optional<int64_t> seconds);

// Logs "storyInitShouldAutolockWithSession"; the current vault's
// "AUTOLOCK_WITH_SESSION" preference (true when absent) into
// shouldAutolockWithSessionState. Without a current vault, or when the read
// fails: reported under the story's name.
QCoro::Task<> storyInitShouldAutolockWithSession();

// Logs "storySetShouldAutolockWithSession: value=<true|false>"; stores the
// preference for the current vault, then sets shouldAutolockWithSessionState
// to it. Without a current vault, or when the write fails: reported under the
// story's name.
QCoro::Task<> storySetShouldAutolockWithSession(bool value);

// The resolution run after a Pro server's delays are stored for a vault: for
// the current vault, its resolution with those values and its stored delay
// into the notifiers; for another vault nothing (its values are stored, and
// read when it becomes current or is armed). A failed read passes on.
QCoro::Task<> applyServerAutolockDelaysOfCurrentVault(std::optional<int64_t> serverDefault,
                                                      std::optional<int64_t> serverMax, int64_t vaultIndex);
