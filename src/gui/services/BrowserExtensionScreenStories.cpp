/*
 * Gives the browser-extension screens their production stories: each method of the interface hands
 * its arguments to the static or free function that does the work. The methods that return a task
 * are coroutines that start the story, then wait for it, so the screen's await ends when the story
 * does and an exception from the story reaches the screen. The object keeps no state between
 * calls; what a set-up remembers from one step to the next is not held here.
 */
#include "gui/services/BrowserExtensionScreenStories.h"

#include "business_logic/stories/app_stories/open_url/OpenUrlStories.h"
#include "business_logic/stories/browser_extension/browser_extension_config/BrowserExtensionConfigStories.h"
#include "business_logic/stories/browser_extension/browser_setup_preference_by_vault/BrowserSetupPreferenceByVault.h"
#include "business_logic/stories/browser_extension/list_browsers/ListBrowsers.h"

namespace {

using Stories = BrowserExtensionConfigStories;

// Each story is started in a statement of its own: no argument temporary
// lives across the suspension.
class BrowserExtensionScreenStoriesForwarder final : public BrowserExtensionScreenStories {
public:
    // The leading :: is needed here, as in the other methods that forward to a free function of
    // the same name: without it the name would find this method, which would call itself without
    // end.
    QCoro::Task<> storyLoadAvailableBrowsers() override {
        QCoro::Task<> story = ::storyLoadAvailableBrowsers();
        co_await std::move(story);
    }
    // The callbacks are taken by value and moved on, so they outlive the caller's statement. The
    // first three have the same type: the compiler would not notice two of them swapped, and the
    // screen would then show the wrong failure. Keep the order in step with the story's.
    QCoro::Task<> getBrowserQuickSetupUrl(BrowserApp browser, Callback onError, Callback onUnknownBrowserConnected,
                                          Callback onSocketServerMissing,
                                          std::function<void(QString link)> onUrlReady) override {
        QCoro::Task<> story = Stories::getBrowserQuickSetupUrl(browser, std::move(onError),
                                                               std::move(onUnknownBrowserConnected),
                                                               std::move(onSocketServerMissing), std::move(onUrlReady));
        co_await std::move(story);
    }
    QCoro::Task<> storyOpenQuickSetupUrl(BrowserApp browser, QString link) override {
        QCoro::Task<> story = Stories::storyOpenQuickSetupUrl(browser, std::move(link));
        co_await std::move(story);
    }
    // onError and onSuccess have the same type, so a swap would compile and report a failed set-up
    // as done. onCodeReady has a signature of its own.
    QCoro::Task<> browserSecureSetupInit(BrowserApp browser, std::function<void(QString code)> onCodeReady,
                                         Callback onError, Callback onSuccess) override {
        QCoro::Task<> story =
            Stories::browserSecureSetupInit(browser, std::move(onCodeReady), std::move(onError), std::move(onSuccess));
        co_await std::move(story);
    }
    QCoro::Task<> browserSecureSetupOpenBrowser(std::function<void(const TessarynException* error)> onError,
                                                Callback onSocketServerMissing) override {
        QCoro::Task<> story = Stories::browserSecureSetupOpenBrowser(std::move(onError), std::move(onSocketServerMissing));
        co_await std::move(story);
    }
    // Not a coroutine: the answer is there on return. It can be empty, so the caller has to test
    // it before copying a link.
    std::optional<QString> getBrowserRedirectUrlToCopyForSecureSetup(Callback onSocketServerMissing) override {
        return Stories::getBrowserRedirectUrlToCopyForSecureSetup(std::move(onSocketServerMissing));
    }
    // Returns no task, so a page that is closing has nothing to wait for.
    void browserSetupResetOnPageQuit() override { Stories::browserSetupResetOnPageQuit(); }
    QCoro::Task<> storyDisconnectBrowser(BrowserApp browser) override {
        QCoro::Task<> story = Stories::storyDisconnectBrowser(browser);
        co_await std::move(story);
    }
    QCoro::Task<> storyDisconnectUnknownBrowser(QString sessionId) override {
        QCoro::Task<> story = Stories::storyDisconnectUnknownBrowser(std::move(sessionId));
        co_await std::move(story);
    }
    // The three callbacks come before the value to be stored, and the first two share a type, so
    // their order is not checked by the compiler.
    QCoro::Task<> storyUpdateBrowserSetupUserPreference(
        Callback onError, Callback onNoUnlockedProVault,
        std::function<void(QString bank, QString email)> onPreferenceOfOtherVault, bool value) override {
        QCoro::Task<> story = ::storyUpdateBrowserSetupUserPreference(
            std::move(onError), std::move(onNoUnlockedProVault), std::move(onPreferenceOfOtherVault), value);
        co_await std::move(story);
    }
    // The url is moved into the story, whose task is awaited in this frame; the caller's string
    // need not outlive the call.
    QCoro::Task<> storyOpenUrl(QString url) override {
        QCoro::Task<> story = ::storyOpenUrl(std::move(url));
        co_await std::move(story);
    }
};

}  // namespace

// Each call makes a new forwarder. As it has no state, two screens holding different ones get the
// same behaviour.
std::shared_ptr<BrowserExtensionScreenStories> BrowserExtensionScreenStories::makeProduction() {
    return std::make_shared<BrowserExtensionScreenStoriesForwarder>();
}
