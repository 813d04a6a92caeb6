#pragma once

// The steps of the application runner (the start after the error set-up) and
// of the business logic's start, each a replaceable function so that tests
// can run the real sequence or put a failing step in it. AppInitializer runs
// them in order inside one guard.
//
// Application runner, in order:
//  1. initWindowManager: the main window becomes the window focusAppWindow brings forward;
//  2. setProVaultRevokedHook: ProSynchroHooks::onProVaultRevokedUIEffect pops
//     the navigator to its first route and completes after the next frame,
//     and ProSynchroHooks::onSharedVaultEditsRefused shows a warning toast
//     with the refused edits' message;
//  3. startVisibilityListener: isAppVisibleNotifier follows the main window;
//     then probeNativePlugin: one log line with the native core plugin's answer
//     when it comes (the start does not wait for it);
//  4. startBusinessLogic (below);
//  5. setupRelativeTime: nothing (relative times follow the language object);
//  6. setBrowserExtensionSetupsDialogHook: the browser-extension screens
//     registered and BrowserExtensionConfigStories::showBrowserExtensionSetupsDialog
//     filled (the list of installed browsers on the current navigator);
//  7. installToolkitErrorHandler: nothing (TessarynApplication::notify reports
//     what escapes an event handler);
//  8. runApp: the app services installed (tray, deep links, browser
//     extensions' requests, version check: installAppServices), App becomes
//     the window's root and the window is shown; the deep-link service of App
//     starts the story of the desktop's links (storyReadInitialAppLinkAndListen)
//     once every link slot is set.
// Before step 1 the language of the rule is installed (from `locale`).
//
// Business logic, in order: connectivityHooks (the Pro vaults' offline edits
// when the network comes back), deviceUuid, platformChecks (ChromeOS, iOS 16,
// jailbreak), appVersionCache, biometryAvailability, cryptography (libsodium's
// start), engineHooks (Shamir backup and approvals after Pro synchronisations),
// registerServices (the personal-server client, the import routine, the
// browser-extension bridge's server), vaultList (the stored vault list and one
// orchestrator per vault), autolockWatcher (the automatic lock of the vaults,
// kept until stopAutolockWatcher: vaults lock while the application is hidden,
// also before any screen exists and when unlocked through a browser
// extension), browserSetupPreferences (the local browser set-up
// preference when there is no Pro vault, awaited), startServerSocket (the
// bridge's start, not awaited), sessionLockListener (the host's "platformSessionLock", which pops to the
// vault list after locking), periodicTasks (the daily Pro refresh).

#include "app/HostMessenger.h"
#include "business_logic/platform_and_web_services/DeploymentSettings.h"

#include <QCoroTask>
#include <QLocale>
#include <QString>

#include <functional>

class MainWindow;

struct BusinessLogicSteps {
    std::function<void()> connectivityHooks;
    std::function<QCoro::Task<>()> deviceUuid;
    std::function<QCoro::Task<>()> platformChecks;
    std::function<void()> appVersionCache;
    std::function<QCoro::Task<>()> biometryAvailability;
    std::function<QCoro::Task<>()> cryptography;
    std::function<void()> engineHooks;
    std::function<void()> registerServices;
    std::function<QCoro::Task<>()> vaultList;
    std::function<void()> autolockWatcher;
    std::function<QCoro::Task<>()> browserSetupPreferences;
    std::function<void()> startServerSocket;
    std::function<void()> sessionLockListener;
    std::function<void()> periodicTasks;

    // host: the messenger that carries "tessaryn_platform_channel" (none: the
    // listener is installed nowhere).
    static BusinessLogicSteps production(HostMessenger* host);
};

struct ApplicationRunnerSteps {
    std::function<void(MainWindow&)> initWindowManager;
    std::function<void()> setProVaultRevokedHook;
    std::function<void(MainWindow&)> startVisibilityListener;
    std::function<void()> probeNativePlugin;
    std::function<QCoro::Task<>()> startBusinessLogic;
    std::function<void()> setupRelativeTime;
    std::function<void()> setBrowserExtensionSetupsDialogHook;
    std::function<void()> installToolkitErrorHandler;
    std::function<void(MainWindow&)> runApp;

    // The input of the language rule.
    QLocale locale = QLocale::system();
    // Shown by the start-error screen.
    QString supportEmail = DeploymentSettings::fromBuild().supportEmail;

    static ApplicationRunnerSteps production(HostMessenger* host, BusinessLogicSteps businessLogic);
};

// The vault list read from disk into the vault list orchestrator, then one
// locked orchestrator per vault (each Pro vault initialised in the background).
QCoro::Task<> initVaultList();

// Ends the automatic lock the start began (its pending timers cancelled); the
// program calls it at its end, while the application object still exists.
void stopAutolockWatcher();

// Pops the current navigator to its first route, draws the window, and
// completes once the event loop has run again; nothing without a navigator.
QCoro::Task<> popToFirstRouteAfterFrame();

// Asks the native core plugin for the platform name once (its answer comes at
// once; a plugin that holds it gets two seconds), and the answer's text form.
HostMessenger::Answer askNativePlatformName(HostMessenger& host);
QString describeNativeAnswer(const HostMessenger::Answer& answer);
