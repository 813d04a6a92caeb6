#include "app/StartSteps.h"

#include "app/AppInitializer.h"
#include "app/MainWindow.h"
#include "app/NativePluginRegistrant.h"
#include "business_logic/business_state/app_indicators/AppVisibilityListener.h"
#include "business_logic/business_state/app_indicators/DeviceUUID.h"
#include "business_logic/business_state/app_indicators/Jailbroken.h"
#include "business_logic/business_state/app_indicators/PlatformFlags.h"
#include "business_logic/business_state/app_indicators/TessarynConnectivity.h"
#include "business_logic/business_state/notifications/TessarynNotifications.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/business_state/vault_values/Biometry.h"
#include "business_logic/platform_and_web_services/api/TessarynApi.h"
#include "business_logic/platform_and_web_services/app_version/AppVersion.h"
#include "business_logic/platform_and_web_services/local_filesystem/RawVaultListPersistor.h"
#include "business_logic/platform_and_web_services/local_filesystem/StorageWriteHealth.h"
#include "business_logic/platform_and_web_services/local_filesystem/TessarynFiles.h"
#include "business_logic/platform_and_web_services/platform/FocusAppWindow.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "business_logic/services/foundation/ServiceRegistry.h"
#include "business_logic/platform_and_web_services/socket_server/SocketServer.h"
#include "business_logic/stories/browser_extension/BrowserExtensionBridge.h"
#include "business_logic/stories/browser_extension/browser_extension_config/BrowserExtensionConfigStories.h"
#include "business_logic/stories/browser_extension/browser_setup_preference_by_vault/BrowserSetupPreferenceByVault.h"
#include "business_logic/stories/import/ImportDataHelper.h"
#include "business_logic/stories/initialize/TessarynPlatformChannel.h"
#include "business_logic/stories/offline/OnConnectivityRestored.h"
#include "business_logic/stories/perso_vault/StoredPersoVaults.h"
#include "business_logic/stories/pro_vault/ProSynchroHooks.h"
#include "business_logic/stories/pro_vault/ProVaultConfigRefresh.h"
#include "business_logic/stories/pro_vault/ProVaultEngine.h"
#include "business_logic/stories/pro_vault/StoredProVaults.h"
#include "business_logic/stories/security_features/autolock/AutolockWatcher.h"
#include "business_logic/stories/shamir_approval/ShamirApprovalStories.h"
#include "gui/app/App.h"
#include "gui/widgets/BannerContainer.h"
#include "gui/app/Navigator.h"
#include "gui/l10n/TessarynCoreExceptionTranslations.h"
#include "gui/pages/browser_extension/BrowserManualSetupScreen.h"
#include "gui/pages/credential_tiles/CredentialTileScreens.h"
#include "gui/pages/devices/DeviceScreens.h"
#include "gui/pages/trusted_contacts/NewContactScreens.h"
#include "gui/pages/vault/shared_vault/SharingScreens.h"
#include "gui/pages/import_export/ImportCredentialsScreen.h"
#include "gui/pages/settings/SettingsScreen.h"
#include "gui/pages/vault/screens/VaultScreen.h"
#include "gui/pages/vault_creation/ProVaultCreationScreens.h"
#include "gui/pages/vault_creation/VaultCreationScreens.h"
#include "gui/pages/vault_unlock/SelectVaultToUnlock.h"
#include "gui/pages/internet_account/InternetAccountScreens.h"
#include "gui/services/AppScreens.h"
#include "gui/services/AppUpdateDialog.h"
#include "gui/pages/payment/PaymentsView.h"
#include "gui/pages/shamir/ShamirApprovalScreens.h"
#include "gui/widgets/credential/CredentialsView.h"
#include "tessaryn_core/TessarynPlatform.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <QCoroTimer>

#include <chrono>
#include <memory>
#include <optional>

namespace {

// The automatic lock of the vaults, from the vault list's step to the end of the run.
std::unique_ptr<AutolockWatcher>& runAutolockWatcher() {
    static std::unique_ptr<AutolockWatcher> watcher;
    return watcher;
}

}  // namespace

void stopAutolockWatcher() { runAutolockWatcher().reset(); }

QCoro::Task<> initVaultList() {
    // Nothing of this process writes yet: what a killed writer left goes first.
    TessarynFiles::removeInterruptedWrites();
    // A full or read-only data directory is told before any change is tried.
    StorageWriteNotes::checkDirectory(TessarynFiles::applicationDirectory());
    PersistableVaultList stored = co_await RawVaultListPersistor::read();
    vaultListOrchestrator().setRawVaultList(std::move(stored));
    vaultListOrchestrator().recomputeState();
    createStoredPersoVaultOrchestrators(vaultListOrchestrator());
    createStoredProVaultOrchestrators(vaultListOrchestrator());
}

QCoro::Task<> popToFirstRouteAfterFrame() {
    QPointer<Navigator> navigator = Navigator::current();
    if (!navigator) co_return;
    navigator->popToFirst();
    navigator->window()->repaint();
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
}

HostMessenger::Answer askNativePlatformName(HostMessenger& host) {
    std::optional<HostMessenger::Answer> answer;
    QEventLoop loop;
    host.invokeMethod(QString::fromLatin1(NativeCorePlugin::kChannelName),
                      QString::fromLatin1(NativeCorePlugin::kGetPlatformName), [&](const HostMessenger::Answer& given) {
                          answer = given;
                          loop.quit();
                      });
    if (!answer) {
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return answer.value_or(HostMessenger::Answer{});
}

QString describeNativeAnswer(const HostMessenger::Answer& answer) {
    switch (answer.kind) {
        case HostMessenger::Answer::Kind::Success:
            return answer.text.value_or(QStringLiteral("(no text)"));
        case HostMessenger::Answer::Kind::Error:
            return QStringLiteral("error ") + answer.text.value_or(QString());
        case HostMessenger::Answer::Kind::NotImplemented:
            return QStringLiteral("not implemented");
        case HostMessenger::Answer::Kind::NoAnswer:
            break;
    }
    return QStringLiteral("no answer");
}

BusinessLogicSteps BusinessLogicSteps::production(HostMessenger* host) {
    BusinessLogicSteps steps;
    // First among the listeners: the unlocked Pro vaults send their offline edits.
    steps.connectivityHooks = [] { installOnConnectivityRestored(connectivity()); };
    steps.deviceUuid = [] { return DeviceUUID::init(); };
    steps.platformChecks = []() -> QCoro::Task<> {
        // This desktop is never ChromeOS: the platform has nothing to ask.
        co_await fetchIsChromeOS([]() -> QCoro::Task<bool> { co_return false; });
        co_await checkIOS16OrLess([]() -> QCoro::Task<bool> { co_return TessarynPlatform::isIOS16OrLess(); });
        co_await Jailbroken::init();
    };
    steps.appVersionCache = [] { initAppVersionCache(); };
    steps.biometryAvailability = [] { return fetchBiometryAvailability(); };
    steps.cryptography = [] { return TessarynCryptographyV2::init(); };
    // Every Pro synchronisation keeps the Shamir shares in step, then refreshes
    // what awaits the user's approval (on the vault then current).
    steps.engineHooks = [] {
        ProSynchroHooks::installEngineShamirBackup();
        ShamirApprovalStories::installSynchroHooks();
        // A Pro vault's full synchronisation and configuration refresh fetch
        // its browser set-up preferences.
        ProSynchroHooks::getProVaultBrowserSetupPreferences = [](std::shared_ptr<ProVaultEngine> engine) {
            return getProVaultBrowserSetupPreferences(std::move(engine));
        };
        ProVaultConfigRefresh::setBrowserSetupPreferencesFetch([](ProVaultConfigRefresh::Orchestrator engine) {
            return getProVaultBrowserSetupPreferences(std::move(engine));
        });
    };
    steps.registerServices = [] {
        // The one client of the personal server, for the whole run.
        ServiceRegistry::instance().registerService<TessarynApi>(std::make_shared<TessarynApi>(cachedAppVersion()));
        // The routine the vault engines import files with.
        ServiceRegistry::instance().registerService<ImportDataRoutine>(std::make_shared<ImportDataHelper>());
        // The browser-extension bridge, before the vault list is read (the
        // engines push their refresh notices through it); started below.
        registerBrowserExtensionBridge(
            std::make_shared<SocketServer>(DeploymentSettings::fromBuild().browserExtensionOriginSchemes));
    };
    steps.vaultList = [] { return initVaultList(); };
    steps.autolockWatcher = [] { runAutolockWatcher() = std::make_unique<AutolockWatcher>(); };
    steps.browserSetupPreferences = [] { return getPersoVaultsBrowserSetupPreferences(); };
    steps.startServerSocket = [] {
        fireAndForget(BrowserExtensionConfigStories::startServerSocket(),
                      QStringLiteral("BrowserExtensionConfigStories.startServerSocket"));
    };
    steps.sessionLockListener = [host] {
        // The host sends "platformSessionLock" on this channel when the desktop session locks.
        TessarynPlatformChannel::addPlatformSessionLockListener(
            [host](const QString& channel, TessarynPlatformChannel::MethodCallHandler handler) {
                if (host) host->setMethodCallHandler(channel, std::move(handler));
            });
    };
    steps.periodicTasks = [] { startPeriodicTasks(); };
    return steps;
}

ApplicationRunnerSteps ApplicationRunnerSteps::production(HostMessenger* host, BusinessLogicSteps businessLogic) {
    ApplicationRunnerSteps steps;
    steps.initWindowManager = [](MainWindow& window) { registerAppWindow(&window); };
    steps.setProVaultRevokedHook = [] {
        ProSynchroHooks::onProVaultRevokedUIEffect = popToFirstRouteAfterFrame;
        // Edits of shared vaults the server refused (the user lowered to reader): one warning toast.
        ProSynchroHooks::onSharedVaultEditsRefused = [](std::exception_ptr refused) {
            TessarynNotifications::warning(errorMessageOf(refused));
        };
        // The master password changed on another device, and unsent edits of
        // this device kept aside: one warning toast each time.
        ProSynchroHooks::onMasterPasswordChangedElsewhere = [](std::exception_ptr changed) {
            TessarynNotifications::warning(errorMessageOf(changed));
        };
        ProSynchroHooks::onUnsentEditsKeptAside = [](std::exception_ptr keptAside) {
            TessarynNotifications::warning(errorMessageOf(keptAside));
        };
    };
    steps.startVisibilityListener = [](MainWindow& window) { appVisibilityListener().start(&window); };
    // The answer is logged when it comes (at once from the plugin): the start does not wait for it.
    steps.probeNativePlugin = [host] {
        if (!host) return;
        host->invokeMethod(QString::fromLatin1(NativeCorePlugin::kChannelName),
                           QString::fromLatin1(NativeCorePlugin::kGetPlatformName),
                           [](const HostMessenger::Answer& answer) {
                               addLog(QStringLiteral("Native core plugin: ") + describeNativeAnswer(answer));
                           });
    };
    steps.startBusinessLogic = [businessLogic = std::move(businessLogic)]() -> QCoro::Task<> {
        // Copied into the frame: the caller's function object may go meanwhile.
        const BusinessLogicSteps logic = businessLogic;
        co_await AppInitializer::startBusinessLogic(logic);
    };
    steps.setupRelativeTime = [] {};
    // The "browser-setup" links and the browser-extension buttons open the list of installed browsers.
    steps.setBrowserExtensionSetupsDialogHook = [] { registerBrowserExtensionScreens(); };
    steps.installToolkitErrorHandler = [] {};
    steps.runApp = [](MainWindow& window) {
        registerAppScreens();
        installUnlockRoad();
        // The tray, the deep links, the browser extensions' requests and the version check.
        installAppServices();
        auto* app = new App;
        BannerContainer::install(app->bannerSlot(), BrowserExtensionConfigStories::showSocketErrorBannerNotifier(),
                                 emergencyMessageBannerState(), &storageWriteHealth());
        window.setCentralWidget(app);
        window.show();
        // The launcher's activation token of this start (Wayland): the compositor gives the window the focus.
        if (hasActivationToken()) focusAppWindow();
    };
    return steps;
}
