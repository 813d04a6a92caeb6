#pragma once

// The screens' view of the browser-extension bridge: each hook is owned by its
// widget, listens from its construction to its destruction and emits
// changed() when what it gives changes.

#include "business_logic/stories/browser_extension/browser_extension_config/BrowserExtensionConfigStories.h"
#include "business_logic/stories/browser_extension/browser_setup_preference_by_vault/BrowserSetupPreferenceByVault.h"

#include <QObject>
#include <QStringList>

#include <optional>
#include <vector>

// What the list of installed browsers shows.
struct BrowserExtensionStatusesValues {
    // The detected browsers, in detection order.
    std::vector<BrowserApp> availableBrowsers;
    AuthorizedBrowserChannels authorizedBrowsers;
    // Sessions of browsers that are not listed.
    QStringList authorizedUnknownSessions;
    QStringList openSessions;
    UnsafeBrowserSetupStatus setupStatus;
    std::optional<int> activeSocketPort;
    bool portSyncedToServer = false;

    bool operator==(const BrowserExtensionStatusesValues&) const = default;

    // The authorised session of a listed browser; none when it has none.
    std::optional<QString> sessionOf(BrowserApp browser) const;
};

// Follows availableBrowserListNotifier, the authorised and open sessions, the
// set-up preferences by vault, the server's port and whether the personal
// server knows it.
class UseBrowserExtensionStatuses : public QObject {
    Q_OBJECT
public:
    explicit UseBrowserExtensionStatuses(QObject* parent = nullptr);
    const BrowserExtensionStatusesValues& value() const { return m_value; }
signals:
    void changed();

private:
    void refresh();
    BrowserExtensionStatusesValues m_value;
    std::vector<Subscription> m_subscriptions;
};

// The step of the running strengthened set-up.
class UseBrowserSetupStep : public QObject {
    Q_OBJECT
public:
    explicit UseBrowserSetupStep(QObject* parent = nullptr);
    BrowserSetupSteps value() const { return m_value; }
signals:
    void changed();

private:
    BrowserSetupSteps m_value;
    Subscription m_subscription;
};
