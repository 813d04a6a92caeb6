#pragma once

// The set-up of browser extensions. For now the recogniser of the set-up link
// and the hook that opens the browser-extension set-up page, which the
// deep-link dispatcher uses; the bridge's set-up flows come with the bridge.

#include <QUrl>

#include <functional>

class BrowserExtensionConfigStories {
public:
    // Opens the browser-extension set-up page on the current screen; set once
    // at start-up by the screens, empty until then.
    static inline std::function<void()> showBrowserExtensionSetupsDialog;

    // A set-up link: scheme "tessaryn" and host "browser-setup" (its query is
    // not read). The same host under another scheme is not one.
    static bool isBrowserSetupLink(const QUrl& uri);
};
