// Screenshot states of the list of installed browsers, the disconnect
// question and the set-up screen, with the recording stories and the
// observable values set for each state (back to their start afterwards).

#include "business_logic/platform_and_web_services/socket_server/SocketServer.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "business_logic/stories/browser_extension/browser_extension_config/BrowserExtensionConfigStories.h"
#include "business_logic/stories/browser_extension/browser_setup_preference_by_vault/BrowserSetupPreferenceByVault.h"
#include "business_logic/stories/browser_extension/list_browsers/ListBrowsers.h"
#include "gallery/Gallery.h"
#include "gui/app/App.h"
#include "gui/app/Navigator.h"
#include "gui/pages/browser_extension/BrowserExtensionStatuses.h"
#include "gui/pages/browser_extension/BrowserManualSetupScreen.h"
#include "support/gui/RecordingBrowserExtensionStories.h"

namespace {

using Stories = BrowserExtensionConfigStories;

// These values are reached through free and static functions, not through the App, so they outlive
// the widget of a state. Without the reset, the browsers or the set-up step of one state would
// appear in the next.
void resetBrowserValues() {
    Stories::resetForTests();
    availableBrowserListNotifier().setValue({});
    resetBrowserSetupPreferencesForTests();
    activeSocketPort().setValue(std::nullopt);
    portSyncedToServer().setValue(false);
    // While this flag is true, a request for the dialog only shows a toast, so a leftover true
    // would leave the next dialog state without its dialog.
    browserSetupsDialogShowing() = false;
}

// The fake stories for the state, and every value back to its start after it.
std::shared_ptr<ScopedBrowserExtensionStories> browserFakes(GalleryContext& context) {
    auto stories = std::make_shared<ScopedBrowserExtensionStories>();
    resetBrowserValues();
    // The callback holds a copy of the shared pointer, so the fakes stay in place as long as the
    // callback is kept, even when the caller drops the returned pointer as dialogState does.
    context.after([stories] { resetBrowserValues(); });
    return stories;
}

std::unique_ptr<App> dialogState(GalleryContext& context) {
    browserFakes(context);
    auto app = std::make_unique<App>();
    // Started without waiting for its end, so that the App can be returned with the dialog still
    // open.
    fireAndForget(showBrowserExtensionSetupsDialog(app->navigator()), QStringLiteral("gallery"));
    return app;
}

// Call it after dialogState, whose reset would wipe these values; the open dialog follows the
// changes. The lists give one row per state: c1 is authorized and open (connected), f1 is
// authorized but not open, brave is in neither list (disconnected) and tor is not supported. The
// unidentified u1 is connected.
void someBrowsers() {
    availableBrowserListNotifier().setValue(
        {BrowserApp::googlechrome, BrowserApp::firefox, BrowserApp::brave, BrowserApp::tor});
    Stories::authorizedBrowserChannelsNotifier().setValue(
        {{BrowserApp::googlechrome, QStringLiteral("c1")}, {BrowserApp::firefox, QStringLiteral("f1")}});
    Stories::authorizedUnknownChannelsNotifier().setValue({QStringLiteral("u1")});
    Stories::openSessions().setValue({QStringLiteral("c1"), QStringLiteral("u1")});
    activeSocketPort().setValue(51234);
    portSyncedToServer().setValue(true);
}

// The code and both links are set before the push, because the screen asks the stories for them
// when it opens.
std::unique_ptr<QWidget> setUpState(GalleryContext& context, BrowserApp browser, bool quick, BrowserSetupSteps step) {
    auto stories = browserFakes(context);
    (*stories)->code = QStringLiteral("123456");
    (*stories)->quickLink = QStringLiteral(
        "https://app.tessaryn.example/browser-channel-setup?port=51234&sessionId=0b7f3c52-9d1e-4c55-8a4e-2f6b1d9e7a10"
        "&browser=unknown&key=q5nT1yq0bQ%2BzKX1oE4tq7fJ0%2FbU0Cq8lHh1kQmS7wPc%3D&deviceUuid=3f1c");
    (*stories)->redirectLink = QStringLiteral(
        "https://app.tessaryn.example/browser-channel-setup?port=51234&sessionId=0b7f3c52-9d1e-4c55-8a4e-2f6b1d9e7a10"
        "&browser=unknown");
    // Set after browserFakes, which resets the step, and before the push, so that the screen opens
    // at this step.
    Stories::setupCurrentStepNotifier().setValue(step);
    auto app = std::make_unique<App>();
    app->navigator().push(new BrowserManualSetupScreen(browser, quick));
    return app;
}

}  // namespace

TESSARYN_GALLERY_STATE("BrowserExtensionSetupsDialog", "browsers", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    auto app = dialogState(context);
    someBrowsers();
    return app;
});

// The reset leaves the browser list empty, which is what brings up the text about the failed
// detection.
TESSARYN_GALLERY_STATE("BrowserExtensionSetupsDialog", "noBrowser", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    return dialogState(context);
});

TESSARYN_GALLERY_STATE("BrowserExtensionSetupsDialog", "forcedByAdministrator", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    auto app = dialogState(context);
    someBrowsers();
    // The first field set to true is the forced mode: the switch is hidden and the information
    // tooltip names the administrator.
    _browserSetupPreferencesByVault().setValue({{3, BrowserSetupPreferences{true, false}}});
    return app;
});

TESSARYN_GALLERY_STATE("DisconnectConfirmationDialog", "firefox", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    auto app = dialogState(context);
    someBrowsers();
    // The lambda captures nothing and takes the navigator as a parameter. A coroutine keeps its
    // parameters in its own frame, while captures would be gone with the temporary lambda once
    // this statement ends.
    fireAndForget(
        [](Navigator& navigator) -> QCoro::Task<> {
            QCoro::Task<std::optional<bool>> asking = _showDisconnectConfirmation(navigator, QStringLiteral("Mozilla Firefox"));
            co_await std::move(asking);
        }(app->navigator()),
        QStringLiteral("gallery"));
    return app;
});

TESSARYN_GALLERY_STATE("BrowserManualSetupScreen", "waitingForUser", [](GalleryContext& context) {
    return setUpState(context, BrowserApp::firefox, false, BrowserSetupSteps::waitingForUserReadiness);
});

TESSARYN_GALLERY_STATE("BrowserManualSetupScreen", "waitingForExtension", [](GalleryContext& context) {
    return setUpState(context, BrowserApp::firefox, false, BrowserSetupSteps::waitingForExtensionToOpenSocket);
});

// The code given by setUpState does not show here or in hackDetected, since both steps remove it
// from the screen.
TESSARYN_GALLERY_STATE("BrowserManualSetupScreen", "timerExpired", [](GalleryContext& context) {
    return setUpState(context, BrowserApp::googlechrome, false, BrowserSetupSteps::timerExpired);
});

TESSARYN_GALLERY_STATE("BrowserManualSetupScreen", "hackDetected", [](GalleryContext& context) {
    return setUpState(context, BrowserApp::brave, false, BrowserSetupSteps::hackDetected);
});

// Without the quick flow an unlisted browser shows the code and redirectLink, which has no key in
// it.
TESSARYN_GALLERY_STATE("BrowserManualSetupScreen", "unlistedStrengthened", [](GalleryContext& context) {
    return setUpState(context, BrowserApp::unknown, false, BrowserSetupSteps::waitingForExtensionToOpenSocket);
});

// With the quick flow only quickLink shows, without a code, and its copy button is marked
// sensitive because the link holds a key.
TESSARYN_GALLERY_STATE("BrowserManualSetupScreen", "unlistedQuick", [](GalleryContext& context) {
    return setUpState(context, BrowserApp::unknown, true, BrowserSetupSteps::notStarted);
});
