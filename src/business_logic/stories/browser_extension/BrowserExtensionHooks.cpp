/*
 * Gathers the bridge's notifiers into values that widgets can read. A change in one source makes
 * the statuses hook rebuild its whole snapshot and compare it with the one held, so changed() is
 * emitted for a real difference only. The step hook does the same with a single value.
 */
#include "business_logic/stories/browser_extension/BrowserExtensionHooks.h"

#include "business_logic/platform_and_web_services/socket_server/SocketServer.h"
#include "business_logic/stories/browser_extension/list_browsers/ListBrowsers.h"

namespace {

BrowserExtensionStatusesValues currentStatusesValues() {
    using Stories = BrowserExtensionConfigStories;
    BrowserExtensionStatusesValues values;
    values.availableBrowsers = availableBrowserListNotifier().value();
    values.authorizedBrowsers = Stories::authorizedBrowserChannelsNotifier().value();
    values.authorizedUnknownSessions = Stories::authorizedUnknownChannelsNotifier().value();
    values.openSessions = Stories::openSessions().value();
    values.setupStatus = useUnsafeBrowserSetupStatus();
    values.activeSocketPort = activeSocketPort().value();
    values.portSyncedToServer = portSyncedToServer().value();
    return values;
}

}  // namespace

// A linear search where the first entry of the browser wins.
std::optional<QString> BrowserExtensionStatusesValues::sessionOf(BrowserApp browser) const {
    for (const auto& [b, sessionId] : authorizedBrowsers) {
        if (b == browser) return sessionId;
    }
    return std::nullopt;
}

UseBrowserExtensionStatuses::UseBrowserExtensionStatuses(QObject* parent) : QObject(parent) {
    using Stories = BrowserExtensionConfigStories;
    // Filled before subscribing, so that a callback finds a complete value to compare with.
    m_value = currentStatusesValues();
    // The delivered value is ignored and all sources are read again, which lets one generic
    // callback serve notifiers of different types.
    const auto onChange = [this](const auto&) { refresh(); };
    m_subscriptions.push_back(availableBrowserListNotifier().subscribe(onChange));
    m_subscriptions.push_back(Stories::authorizedBrowserChannelsNotifier().subscribe(onChange));
    m_subscriptions.push_back(Stories::authorizedUnknownChannelsNotifier().subscribe(onChange));
    m_subscriptions.push_back(Stories::openSessions().subscribe(onChange));
    m_subscriptions.push_back(_browserSetupPreferencesByVault().subscribe(onChange));
    m_subscriptions.push_back(activeSocketPort().subscribe(onChange));
    m_subscriptions.push_back(portSyncedToServer().subscribe(onChange));
}

void UseBrowserExtensionStatuses::refresh() {
    BrowserExtensionStatusesValues next = currentStatusesValues();
    // Several sources may change without altering the snapshot. The new value is stored before the
    // signal, so a slot that calls value() reads the new state.
    if (next == m_value) return;
    m_value = std::move(next);
    emit changed();
}

UseBrowserSetupStep::UseBrowserSetupStep(QObject* parent)
    : QObject(parent), m_value(BrowserExtensionConfigStories::setupCurrentStepNotifier().value()) {
    // The callback captures this, so the subscription is a member and ends with the hook.
    m_subscription = BrowserExtensionConfigStories::setupCurrentStepNotifier().subscribe([this](const BrowserSetupSteps& step) {
        if (step == m_value) return;
        m_value = step;
        emit changed();
    });
}
