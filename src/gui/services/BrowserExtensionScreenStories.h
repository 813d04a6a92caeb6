#pragma once

// The stories the browser-extension screens call (StoryInterface.h), with the
// story's arguments and callbacks in the story's order: the detection of the
// installed browsers, the quick and the strengthened set-up, the disconnection
// of a browser, the user's choice of the strengthened mode, and the opening of
// a link in the default browser. Copies go through ClipboardStories.

#include "business_logic/external_models/browsers/BrowserApp.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class TessarynException;

class BrowserExtensionScreenStories {
public:
    using Callback = std::function<void()>;

    virtual ~BrowserExtensionScreenStories() = default;

    // ListBrowsers
    virtual QCoro::Task<> storyLoadAvailableBrowsers() = 0;

    // BrowserExtensionConfigStories
    virtual QCoro::Task<> getBrowserQuickSetupUrl(BrowserApp browser, Callback onError,
                                                  Callback onUnknownBrowserConnected, Callback onSocketServerMissing,
                                                  std::function<void(QString link)> onUrlReady) = 0;
    virtual QCoro::Task<> storyOpenQuickSetupUrl(BrowserApp browser, QString link) = 0;
    virtual QCoro::Task<> browserSecureSetupInit(BrowserApp browser, std::function<void(QString code)> onCodeReady,
                                                 Callback onError, Callback onSuccess) = 0;
    virtual QCoro::Task<> browserSecureSetupOpenBrowser(std::function<void(const TessarynException* error)> onError,
                                                        Callback onSocketServerMissing) = 0;
    virtual std::optional<QString> getBrowserRedirectUrlToCopyForSecureSetup(Callback onSocketServerMissing) = 0;
    virtual void browserSetupResetOnPageQuit() = 0;
    virtual QCoro::Task<> storyDisconnectBrowser(BrowserApp browser) = 0;
    virtual QCoro::Task<> storyDisconnectUnknownBrowser(QString sessionId) = 0;

    // BrowserSetupPreferenceByVault
    virtual QCoro::Task<> storyUpdateBrowserSetupUserPreference(
        Callback onError, Callback onNoUnlockedProVault,
        std::function<void(QString bank, QString email)> onPreferenceOfOtherVault, bool value) = 0;

    // OpenUrlStories
    virtual QCoro::Task<> storyOpenUrl(QString url) = 0;

    // The forwarder to the stories.
    static std::shared_ptr<BrowserExtensionScreenStories> makeProduction();
};
