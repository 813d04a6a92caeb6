/*
 * Keeps one observable map of browser setup preferences per vault and reduces it to two flags that
 * decide whether the quick flow is open. Both loaders and the user's switch write entries through
 * one setter, which compares the flags before and after the write, so revocation follows a change
 * and not every refresh. The switch saves a new choice first, in local storage or on the Pro
 * server, and records it in the map only once that succeeded. Whether the vault list holds a Pro
 * vault decides between the local flag and the server.
 */
#include "business_logic/stories/browser_extension/browser_setup_preference_by_vault/BrowserSetupPreferenceByVault.h"

#include "business_logic/business_state/app_indicators/LoadingState.h"
#include "business_logic/business_state/exceptions/TessarynException.h"
#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/business_state/vault_list/ProVaultOrchestrator.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/platform_and_web_services/api/pro/TessarynProApi.h"
#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/PreferencePersistors.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "business_logic/stories/browser_extension/browser_extension_config/BrowserExtensionConfigStories.h"

#include <exception>
#include <utility>

namespace {

// Tests presence in the list only. Whether the current Pro vault is unlocked is a separate check
// in the user's switch.
bool hasProVault() { return !vaultListOrchestrator().proVaultOrchestrators.empty(); }

class NoProServerClient final : public ProgrammingError {
public:
    NoProServerClient() : ProgrammingError(QStringLiteral("The Pro vault has no server client.")) {}
};

// Turns a null client into an exception so that callers can chain their request directly. Both
// callers do so inside a try block, where it is reported like a failed request.
std::shared_ptr<TessarynProApi> proApiOf(const ProVaultOrchestrator& orchestrator) {
    std::shared_ptr<TessarynProApi> api = orchestrator.proApi();
    if (!api) throw NoProServerClient();
    return api;
}

}  // namespace

// The function-local static is built on the first call, so no other static object can reach it
// before it exists.
ObservableValue<BrowserSetupPreferencesByVault>& _browserSetupPreferencesByVault() {
    static ObservableValue<BrowserSetupPreferencesByVault> map(BrowserSetupPreferencesByVault{},
                                                               QStringLiteral("_browserSetupPreferencesByVault"));
    return map;
}

// A flag is set as soon as one entry has it. With {false, true} under 3 and {true, false} under 7,
// both come out true; an empty map leaves both false, which allows the quick flow.
UnsafeBrowserSetupStatus useUnsafeBrowserSetupStatus() {
    UnsafeBrowserSetupStatus status;
    for (const auto& [index, preferences] : _browserSetupPreferencesByVault().value()) {
        if (preferences.adminForceSafeBrowserSetup) status.anyAdminForceSafeBrowserSetup = true;
        if (preferences.userUseSafeBrowserSetup) status.anyUserUseSafeBrowserSetup = true;
    }
    return status;
}

void _setBrowserSetupPreferencesForVault(int64_t index, BrowserSetupPreferences preferences) {
    // Must be read before the write, since the old state is gone once the map is replaced.
    const bool adminForcedBefore = useUnsafeBrowserSetupStatus().anyAdminForceSafeBrowserSetup;
    BrowserSetupPreferencesByVault map = _browserSetupPreferencesByVault().value();
    map[index] = preferences;
    _browserSetupPreferencesByVault().setValue(std::move(map));
    // Only the step from no administrator to at least one revokes. If vault 5 already forces the
    // mode, vault 2 starting to do so changes nothing here. The user's own flag is not looked at:
    // the switch ends the sessions itself.
    if (!adminForcedBefore && useUnsafeBrowserSetupStatus().anyAdminForceSafeBrowserSetup) {
        // A requirement of an administrator ends the sessions whose key
        // travelled in a link.
        fireAndForget(BrowserExtensionConfigStories::revokeQuickSetupSessions(),
                      QStringLiteral("BrowserExtensionConfigStories.revokeQuickSetupSessions"));
    }
}

// The pointer is taken by value, so the coroutine keeps the orchestrator alive while it waits for
// the server.
QCoro::Task<> getProVaultBrowserSetupPreferences(std::shared_ptr<ProVaultOrchestrator> orchestrator) {
    if (!orchestrator) co_return;
    // Read before the wait and outside the try block, so the answer and the fallback in the
    // handler go to the same key.
    const int64_t index = orchestrator->index();
    try {
        auto fetching = proApiOf(*orchestrator)->getBrowserSetupPreference();
        const BrowserSetupPreferences preferences = co_await std::move(fetching);
        _setBrowserSetupPreferencesForVault(index, preferences);
    } catch (...) {
        reportException(std::current_exception(), QStringLiteral("getBrowserSetupPreferences"));
        // What the vault's server said last stays in force.
        if (!_browserSetupPreferencesByVault().value().contains(index)) {
            _setBrowserSetupPreferencesForVault(index, BrowserSetupPreferences::unknown());
        }
    }
}

QCoro::Task<> getPersoVaultsBrowserSetupPreferences() {
    try {
        // With a Pro vault in the list the local flag does not apply, and the map is left
        // untouched, an existing -1 entry included.
        if (hasProVault()) co_return;
        const bool userChoice = co_await BrowserExtensionForceSafePersistor::get();
        _setBrowserSetupPreferencesForVault(kPersoBrowserSetupPreferencesKey, BrowserSetupPreferences{false, userChoice});
    } catch (...) {
        reportException(std::current_exception(), QStringLiteral("getPersoVaultsBrowserSetupPreferences"));
        // Unlike the Pro loader, this replaces an entry that was already there.
        _setBrowserSetupPreferencesForVault(kPersoBrowserSetupPreferencesKey, BrowserSetupPreferences::unknown());
    }
}

// The stored flag goes first: if its removal throws, the map keeps its entry too. The map is
// written without the setter, since taking away an entry cannot make an administrator's demand
// appear.
QCoro::Task<> _cleanPersoBrowserSetupPreferences() {
    co_await BrowserExtensionForceSafePersistor::remove();
    BrowserSetupPreferencesByVault map = _browserSetupPreferencesByVault().value();
    map.erase(kPersoBrowserSetupPreferencesKey);
    _browserSetupPreferencesByVault().setValue(std::move(map));
}

QCoro::Task<> storyUpdateBrowserSetupUserPreference(std::function<void()> onError,
                                                    std::function<void()> onNoUnlockedProVault,
                                                    std::function<void(QString bank, QString email)> onPreferenceOfOtherVault,
                                                    bool value) {
    addLog(QStringLiteral("storyUpdateBrowserSetupUserPreference: value=") +
           (value ? QStringLiteral("true") : QStringLiteral("false")));
    showLoader();
    try {
        // A snapshot taken before the first wait, so the checks, the request and the map entry all
        // concern the same vault even if the user switches meanwhile.
        const std::optional<CurrentVault> current = currentVault().value();
        if (!hasProVault()) {
            co_await BrowserExtensionForceSafePersistor::set(value);
            _setBrowserSetupPreferencesForVault(kPersoBrowserSetupPreferencesKey, BrowserSetupPreferences{false, value});
        } else {
            // One vault's user flag is enough to keep the quick flow closed, so switching off
            // first looks for another vault that still asks for the strengthened mode. With
            // current vault 2 and the flag set under 2 and 5, the loop passes over 2, names 5
            // through the callback and stops before any request is sent.
            if (!value) {
                co_await _cleanPersoBrowserSetupPreferences();
                for (const auto& [index, preferences] : _browserSetupPreferencesByVault().value()) {
                    if (!preferences.userUseSafeBrowserSetup) continue;
                    if (current && current->index == index) continue;
                    const ProVaultOrchestratorPtr other = proVault(index);
                    // An entry whose vault is not found does not block the change.
                    if (!other) continue;
                    const auto description = other->description();
                    if (onPreferenceOfOtherVault) onPreferenceOfOtherVault(description.config().bankName, description.email());
                    hideLoader();
                    co_return;
                }
            }
            // No current vault, a current vault that is not Pro and an index that is not found all
            // give null, and end like a locked vault in onNoUnlockedProVault.
            const ProVaultOrchestratorPtr orchestrator = current && current->isPro ? proVault(current->index) : nullptr;
            if (!orchestrator || !orchestrator->unlockedState()) {
                if (onNoUnlockedProVault) onNoUnlockedProVault();
                hideLoader();
                co_return;
            }
            auto setting = proApiOf(*orchestrator)->setBrowserSetupPreference(value);
            co_await std::move(setting);
            const auto& map = _browserSetupPreferencesByVault().value();
            const auto previous = map.find(current->index);
            // The user's choice must not wipe the administrator's flag, so that flag is carried
            // over from the entry, read after the wait to include a refresh that arrived
            // meanwhile. Without an entry it counts as false.
            const bool admin = previous != map.end() && previous->second.adminForceSafeBrowserSetup;
            _setBrowserSetupPreferencesForVault(current->index, BrowserSetupPreferences{admin, value});
        }
        // Runs for both branches, after the choice is saved. If it throws, the choice stays saved
        // and onError is still called.
        if (value) co_await BrowserExtensionConfigStories::disconnectAndForgetAllSessions();
        hideLoader();
    } catch (...) {
        reportException(std::current_exception(), QStringLiteral("storyUpdateBrowserSetupUserPreference"));
        if (onError) onError();
        hideLoader();
    }
}

// Bypasses the setter, so emptying the map starts no revocation.
void resetBrowserSetupPreferencesForTests() {
    _browserSetupPreferencesByVault().setValue(BrowserSetupPreferencesByVault{});
}
