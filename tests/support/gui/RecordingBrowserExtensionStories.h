/*
 * Lets a test play the browser setup without a real extension. The coroutine stories never
 * suspend, so the log entry and the stored callbacks are in place once a call has run. Each
 * callback slot is an optional that stays empty until its story is called and is replaced by the
 * next call, so a test has to trigger the story before it reads the slot. The scoped holder keeps
 * one fake registered and gives the test that same object, through which answers are set before
 * the screen asks.
 */
#pragma once

// The recording fake of the browser-extension stories: each call is appended
// to calls ("getBrowserQuickSetupUrl:firefox", "storyDisconnectUnknownBrowser:s1",
// "storyUpdateBrowserSetupUserPreference:true", ...) and its callbacks kept,
// so that a test answers them as it chooses. Given answers are handed at once:
// quickLink to onUrlReady, code to onCodeReady, redirectLink as the link to copy.

#include "gui/services/BrowserExtensionScreenStories.h"
#include "gui/services/StoryInterface.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class RecordingBrowserExtensionStories final : public BrowserExtensionScreenStories {
public:
    // Filled by getBrowserQuickSetupUrl. When quickLink was given, onUrlReady has already run
    // once, and a test may still call it again with another link.
    struct QuickCallbacks {
        Callback onError;
        Callback onUnknownBrowserConnected;
        Callback onSocketServerMissing;
        std::function<void(QString)> onUrlReady;
    };
    struct SecureCallbacks {
        std::function<void(QString)> onCodeReady;
        Callback onError;
        Callback onSuccess;
    };
    struct OpenBrowserCallbacks {
        std::function<void(const TessarynException*)> onError;
        Callback onSocketServerMissing;
    };
    struct PreferenceCallbacks {
        Callback onError;
        Callback onNoUnlockedProVault;
        std::function<void(QString, QString)> onPreferenceOfOtherVault;
    };

    QCoro::Task<> storyLoadAvailableBrowsers() override {
        calls.append(QStringLiteral("storyLoadAvailableBrowsers"));
        co_return;
    }
    QCoro::Task<> getBrowserQuickSetupUrl(BrowserApp browser, Callback onError, Callback onUnknownBrowserConnected,
                                          Callback onSocketServerMissing,
                                          std::function<void(QString link)> onUrlReady) override {
        calls.append(QStringLiteral("getBrowserQuickSetupUrl:") + browser.name());
        // The fields are filled by position, and the first three share one type, so swapping two
        // of them would still compile and answer the wrong callback. The parameters are moved from
        // here on, which is why the link below goes through the stored onUrlReady.
        quick = QuickCallbacks{std::move(onError), std::move(onUnknownBrowserConnected), std::move(onSocketServerMissing),
                               std::move(onUrlReady)};
        if (quickLink) quick->onUrlReady(*quickLink);
        co_return;
    }
    QCoro::Task<> storyOpenQuickSetupUrl(BrowserApp browser, QString link) override {
        // Browser and link are joined by a space: browser firefox with link L gives
        // "storyOpenQuickSetupUrl:firefox L".
        calls.append(QStringLiteral("storyOpenQuickSetupUrl:") + browser.name() + u' ' + link);
        co_return;
    }
    QCoro::Task<> browserSecureSetupInit(BrowserApp browser, std::function<void(QString code)> onCodeReady,
                                         Callback onError, Callback onSuccess) override {
        calls.append(QStringLiteral("browserSecureSetupInit:") + browser.name());
        secure = SecureCallbacks{std::move(onCodeReady), std::move(onError), std::move(onSuccess)};
        // Handing over the code does not end the setup: onSuccess and onError are left for the
        // test to call through secure.
        if (code) secure->onCodeReady(*code);
        co_return;
    }
    QCoro::Task<> browserSecureSetupOpenBrowser(std::function<void(const TessarynException* error)> onError,
                                                Callback onSocketServerMissing) override {
        calls.append(QStringLiteral("browserSecureSetupOpenBrowser"));
        openBrowser = OpenBrowserCallbacks{std::move(onError), std::move(onSocketServerMissing)};
        co_return;
    }
    std::optional<QString> getBrowserRedirectUrlToCopyForSecureSetup(Callback onSocketServerMissing) override {
        calls.append(QStringLiteral("getBrowserRedirectUrlToCopyForSecureSetup"));
        // An unset redirectLink plays the missing socket server. The callback runs during the
        // call, before the empty result is returned, and an empty callback is skipped.
        if (!redirectLink && onSocketServerMissing) onSocketServerMissing();
        return redirectLink;
    }
    void browserSetupResetOnPageQuit() override { calls.append(QStringLiteral("browserSetupResetOnPageQuit")); }
    QCoro::Task<> storyDisconnectBrowser(BrowserApp browser) override {
        calls.append(QStringLiteral("storyDisconnectBrowser:") + browser.name());
        co_return;
    }
    QCoro::Task<> storyDisconnectUnknownBrowser(QString sessionId) override {
        calls.append(QStringLiteral("storyDisconnectUnknownBrowser:") + sessionId);
        co_return;
    }
    QCoro::Task<> storyUpdateBrowserSetupUserPreference(Callback onError, Callback onNoUnlockedProVault,
                                                        std::function<void(QString bank, QString email)> onOther,
                                                        bool value) override {
        calls.append(QStringLiteral("storyUpdateBrowserSetupUserPreference:") +
                     (value ? QStringLiteral("true") : QStringLiteral("false")));
        preference = PreferenceCallbacks{std::move(onError), std::move(onNoUnlockedProVault), std::move(onOther)};
        co_return;
    }
    QCoro::Task<> storyOpenUrl(QString url) override {
        calls.append(QStringLiteral("storyOpenUrl:") + url);
        co_return;
    }

    // The calls of one kind (the text before ":").
    int count(const QString& kind) const {
        int n = 0;
        // Only the text before the first colon is compared, so colons inside a link do no harm,
        // and an entry without a colon is compared whole. With the entries "storyOpenUrl:a",
        // "storyOpenUrl:b" and "storyLoadAvailableBrowsers", count("storyOpenUrl") gives 2.
        for (const QString& call : calls) n += call.section(u':', 0, 0) == kind ? 1 : 0;
        return n;
    }

    QStringList calls;
    // The three answers below are read at the moment of the call; setting one later does not
    // answer a call already made.
    std::optional<QString> quickLink;
    std::optional<QString> code;
    std::optional<QString> redirectLink;
    std::optional<QuickCallbacks> quick;
    std::optional<SecureCallbacks> secure;
    std::optional<OpenBrowserCallbacks> openBrowser;
    std::optional<PreferenceCallbacks> preference;
};

// The fake registered for a scope.
class ScopedBrowserExtensionStories {
public:
    RecordingBrowserExtensionStories& operator*() const { return *m_stories; }
    RecordingBrowserExtensionStories* operator->() const { return m_stories.get(); }

private:
    // Declared before the registration, which is built from it; members are destroyed in reverse,
    // so the registration ends before this reference to the fake is dropped.
    std::shared_ptr<RecordingBrowserExtensionStories> m_stories = std::make_shared<RecordingBrowserExtensionStories>();
    ScopedStoryInterface<BrowserExtensionScreenStories> m_registration{m_stories};
};
