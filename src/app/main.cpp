#include "app/AppInitializer.h"
#include "app/HostMessenger.h"
#include "app/MainWindow.h"
#include "app/NativePluginRegistrant.h"
#include "app/SessionLockWatcher.h"
#include "app/TessarynApplication.h"

#include "business_logic/business_state/app_indicators/AppVisibilityListener.h"
#include "business_logic/business_state/app_indicators/DeviceUUID.h"
#include "business_logic/business_state/app_indicators/Jailbroken.h"
#include "business_logic/business_state/app_indicators/PlatformFlags.h"
#include "business_logic/business_state/app_indicators/TessarynConnectivity.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/platform_and_web_services/DeploymentSettings.h"
#include "business_logic/platform_and_web_services/api/ProxiedRequest.h"
#include "business_logic/platform_and_web_services/api/TessarynApi.h"
#include "business_logic/platform_and_web_services/app_version/AppVersion.h"
#include "business_logic/platform_and_web_services/error_reporter/SentryErrorReporter.h"
#include "business_logic/platform_and_web_services/error_reporter/TerminateHandler.h"
#include "business_logic/platform_and_web_services/local_filesystem/RawVaultListPersistor.h"
#include "business_logic/platform_and_web_services/platform/FocusAppWindow.h"
#include "business_logic/platform_and_web_services/socket_server/SocketServer.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/ServiceRegistry.h"
#include "business_logic/stories/browser_extension/BrowserExtensionBridge.h"
#include "business_logic/stories/offline/OnConnectivityRestored.h"
#include "business_logic/stories/perso_vault/StoredPersoVaults.h"
#include "business_logic/stories/pro_vault/ProSynchroHooks.h"
#include "business_logic/stories/pro_vault/StoredProVaults.h"
#include "business_logic/stories/import/ImportDataHelper.h"
#include "business_logic/stories/initialize/TessarynPlatformChannel.h"
#include "business_logic/stories/pro_vault/shamir/GmpMemoryWiping.h"
#include "business_logic/stories/security_features/autolock/AutolockWatcher.h"
#include "business_logic/stories/shamir_approval/ShamirApprovalStories.h"
#include "tessaryn_core/TessarynPlatform.h"
#include "tessaryn_core_linux/TessarynCoreLinux.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QEventLoop>
#include <QTimer>

#include <sodium.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

namespace {

void describeApplication() {
    QCoreApplication::setApplicationName(QStringLiteral("Tessaryn"));
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaryn"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TESSARYN_VERSION));
}

const char* const kCheckNativePluginOption = "--check-native-plugin";

void processCommandLine(const QCoreApplication& app) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Tessaryn password manager"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(QCommandLineOption(QString::fromLatin1(kCheckNativePluginOption + 2),
                                       QStringLiteral("Print the native core plugin's platform name and exit.")));
    parser.process(app);  // prints and exits for --help and --version
}

// The native plugins of the manifest, each in its guard.
void registerNativePlugins(HostMessenger& host) {
    NativePluginRegistrant::registerPlugins(host, NativePluginRegistrant::manifestPlugins(),
                                            NativePluginRegistrant::libraryDirectory());
}

// Asks the native core plugin for the platform name once (its answer comes
// at once; a plugin that holds it gets a short while).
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

// --check-native-plugin: prints the core plugin's answer; 0 only for a text.
int checkNativePlugin(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    describeApplication();
    HostMessenger host;
    registerNativePlugins(host);
    const HostMessenger::Answer answer = askNativePlatformName(host);
    if (answer.kind == HostMessenger::Answer::Kind::Success && answer.text) {
        std::printf("%s\n", answer.text->toUtf8().constData());
        return 0;
    }
    std::fprintf(stderr, "Native core plugin: %s\n", describeNativeAnswer(answer).toUtf8().constData());
    return 1;
}

bool asksForNativePluginCheck(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], kCheckNativePluginOption) == 0) return true;
    }
    return false;
}

HostMessenger* g_hostMessenger = nullptr;
// The automatic lock of the vaults, from the vault list's loading to the end of the run.
std::unique_ptr<AutolockWatcher> g_autolockWatcher;

// The stored vault list becomes the vault list orchestrator's (a first start
// writes the empty list), then one locked orchestrator per personal vault,
// then one per Pro vault, each Pro vault initialised in the background. A
// list that cannot be read stops the start.
QCoro::Task<> initVaultList() {
    PersistableVaultList stored = co_await RawVaultListPersistor::read();
    vaultListOrchestrator().setRawVaultList(std::move(stored));
    vaultListOrchestrator().recomputeState();
    createStoredPersoVaultOrchestrators(vaultListOrchestrator());
    createStoredProVaultOrchestrators(vaultListOrchestrator());
}

// The business logic's start, each step awaited in order.
QCoro::Task<> startBusinessLogic() {
    // First among the listeners: the unlocked Pro vaults send their offline edits.
    installOnConnectivityRestored(connectivity());
    co_await DeviceUUID::init();
    // This desktop is never ChromeOS: the platform has nothing to ask.
    const PlatformFlagQuery askChromeOS = []() -> QCoro::Task<bool> { co_return false; };
    co_await fetchIsChromeOS(askChromeOS);
    const PlatformFlagQuery askIOS16OrLess = []() -> QCoro::Task<bool> { co_return TessarynPlatform::isIOS16OrLess(); };
    co_await checkIOS16OrLess(askIOS16OrLess);
    co_await Jailbroken::init();
    // Every Pro synchronisation keeps the Shamir shares in step, then
    // refreshes what awaits the user's approval (on the vault then current).
    ProSynchroHooks::installEngineShamirBackup();
    ShamirApprovalStories::installSynchroHooks();
    co_await initVaultList();
    // Vaults lock while the application is hidden, also before any screen
    // exists and when unlocked through a browser extension.
    g_autolockWatcher = std::make_unique<AutolockWatcher>();
    // The host sends "platformSessionLock" on this channel when the desktop session locks.
    TessarynPlatformChannel::addPlatformSessionLockListener(
        [](const QString& channel, TessarynPlatformChannel::MethodCallHandler handler) {
            if (g_hostMessenger) g_hostMessenger->setMethodCallHandler(channel, std::move(handler));
        });
    startPeriodicTasks();
}

// --help and --version answer without a display.
bool asksForInformationOnly(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        for (const char* opt : {"-h", "--help", "--help-all", "-v", "--version", "-?"}) {
            if (std::strcmp(argv[i], opt) == 0) return true;
        }
    }
    return false;
}

void stopStart(const char* stage, const std::exception_ptr& error) {
    std::fprintf(stderr, "Tessaryn could not start (%s): %s\n", stage,
                 describeException(error).toLocal8Bit().constData());
    QCoreApplication::exit(1);
}

// The application runner: the rest of the start, each failure reported under
// "bootstrap". For now: the visibility listener, the business logic's start,
// then the main window.
QCoro::Task<> runApplication(MainWindow& window) {
    try {
        appVisibilityListener().start(&window);
        if (g_hostMessenger) {
            addLog(QStringLiteral("Native core plugin: ") + describeNativeAnswer(askNativePlatformName(*g_hostMessenger)));
        }
        co_await startBusinessLogic();
        window.show();
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        AppInitializer::onAppError(error, {}, QString::fromLatin1(AppInitializer::kBootstrapContext));
        stopStart("application", error);
    }
    co_return;
}

// Sets up the error handling, then runs the application runner. A failure of
// the set-up ends the program: nothing could report it.
QCoro::Task<> bootstrap(SentryErrorReporter::AppRunner runner, SentryErrorReporter::VisibilityPredicate isAppVisible) {
    try {
        co_await AppInitializer::setupErrors(std::move(runner), HttpTransportSettings{}, std::move(isAppVisible));
    } catch (...) {
        stopStart("set-up", std::current_exception());
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    // Before any GMP number exists: the Shamir sharing of master passwords
    // leaves no digits behind in freed memory.
    installGmpMemoryWiping();
    // The platform first: everything after may use it.
    TessarynCoreLinux::registerWith();

    if (asksForNativePluginCheck(argc, argv) && !asksForInformationOnly(argc, argv)) {
        return checkNativePlugin(argc, argv);
    }
    if (asksForInformationOnly(argc, argv)) {
        QCoreApplication app(argc, argv);
        describeApplication();
        processCommandLine(app);
        return 0;
    }

    TerminateHandler::install();
    TessarynApplication app(argc, argv);
    describeApplication();
    processCommandLine(app);

    // The host's messenger and its native plugins, for the whole run.
    HostMessenger host;
    g_hostMessenger = &host;
    registerNativePlugins(host);
    SessionLockWatcher sessionLockWatcher(
        QDBusConnection::systemBus(), QDBusConnection::sessionBus(),
        [&host] {
            host.invokeMethod(QString::fromLatin1(TessarynPlatformChannel::kChannelName),
                              QString::fromLatin1(TessarynPlatformChannel::kPlatformSessionLock));
        },
        [](const QString& line) { addLog(line); });
    sessionLockWatcher.start();

    initAppVersionCache();
    if (sodium_init() < 0) {
        std::fputs("Tessaryn: the cryptography library could not start.\n", stderr);
        return 1;
    }
    // The one client of the personal server, for the whole run.
    ServiceRegistry::instance().registerService<TessarynApi>(std::make_shared<TessarynApi>(cachedAppVersion()));
    // The routine the vault engines import files with.
    ServiceRegistry::instance().registerService<ImportDataRoutine>(std::make_shared<ImportDataHelper>());
    // The browser-extension bridge, before the vault list is read (the engines
    // push their refresh notices through it); the pairing flows start it.
    registerBrowserExtensionBridge(
        std::make_shared<SocketServer>(DeploymentSettings::fromBuild().browserExtensionOriginSchemes));

    MainWindow window;
    registerAppWindow(&window);
    // Reports are sent only while the application is in front.
    SentryErrorReporter::VisibilityPredicate isAppVisible = [] { return isAppVisibleNotifier().value(); };
    SentryErrorReporter::AppRunner runner = [&window] { return runApplication(window); };
    // Started from the event loop, so that a failure can end it.
    QTimer::singleShot(0, &app, [&runner, &isAppVisible] { bootstrap(runner, isAppVisible); });

    const int status = QApplication::exec();
    // Reports still on their way get a short while; then the network clients
    // go, while the application object still exists.
    waitForPendingErrorReports(std::chrono::seconds(2));
    g_autolockWatcher.reset();
    ProxiedRequest::tearDownProxy();
    g_hostMessenger = nullptr;
    return status;
}
