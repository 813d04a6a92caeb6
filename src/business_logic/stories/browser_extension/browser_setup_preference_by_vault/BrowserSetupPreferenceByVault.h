#pragma once

// Whether browser extensions may be set up with the quick flow, per vault: a
// Pro server's administrator may force the strengthened mode, the user may
// choose it for a Pro vault, and without any Pro vault a local flag holds the
// user's choice (key -1). The map is replaced on every change. UI thread only.

#include "business_logic/external_models/browser_setup_preferences/BrowserSetupPreferences.h"
#include "business_logic/services/foundation/ObservableValue.h"

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

class ProVaultOrchestrator;

struct UnsafeBrowserSetupStatus {
    bool anyAdminForceSafeBrowserSetup = false;
    bool anyUserUseSafeBrowserSetup = false;

    bool operator==(const UnsafeBrowserSetupStatus&) const = default;
    // The quick flow is allowed only when neither is set.
    bool quickSetupAllowed() const { return !anyAdminForceSafeBrowserSetup && !anyUserUseSafeBrowserSetup; }
};

using BrowserSetupPreferencesByVault = std::map<int64_t, BrowserSetupPreferences>;

// The key of the local preference used while the device has no Pro vault.
inline constexpr int64_t kPersoBrowserSetupPreferencesKey = -1;

ObservableValue<BrowserSetupPreferencesByVault>& _browserSetupPreferencesByVault();

// The summary of the map. A screen subscribes to the map itself to follow it;
// this reads only.
UnsafeBrowserSetupStatus useUnsafeBrowserSetupStatus();

// The map replaced by a copy with preferences under index. When this makes an
// administrator require the strengthened mode, the quick-mode sessions are
// revoked and their cache deleted (not awaited; the strengthened sessions stay).
void _setBrowserSetupPreferencesForVault(int64_t index, BrowserSetupPreferences preferences);

// The vault's preferences from its Pro server, stored under its index. A
// failure is reported under "getBrowserSetupPreferences" and keeps the vault's
// last known entry ({false, false} when it had none). Never raises.
QCoro::Task<> getProVaultBrowserSetupPreferences(std::shared_ptr<ProVaultOrchestrator> orchestrator);

// Without any Pro vault in the list: the local flag under -1 ({false, false}
// on a failure, reported under "getPersoVaultsBrowserSetupPreferences").
// Never raises.
QCoro::Task<> getPersoVaultsBrowserSetupPreferences();

// Removes the local flag and the key -1.
QCoro::Task<> _cleanPersoBrowserSetupPreferences();

// The user's switch of the strengthened mode (value true: on). Failures are
// reported under "storyUpdateBrowserSetupUserPreference" and end in onError.
QCoro::Task<> storyUpdateBrowserSetupUserPreference(std::function<void()> onError,
                                                    std::function<void()> onNoUnlockedProVault,
                                                    std::function<void(QString bank, QString email)> onPreferenceOfOtherVault,
                                                    bool value);

// Tests: the map emptied.
void resetBrowserSetupPreferencesForTests();
