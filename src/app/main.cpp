#include "app/AppInitializer.h"
#include "app/DataInUseNotice.h"
#include "app/HostMessenger.h"
#include "app/MainWindow.h"
#include "app/NativePluginRegistrant.h"
#include "app/SessionLockWatcher.h"
#include "app/SingleInstance.h"
#include "app/StartSteps.h"
#include "app/TerminationSignals.h"
#include "app/TessarynApplication.h"

#include "business_logic/business_state/app_indicators/AppVisibilityListener.h"
#include "business_logic/platform_and_web_services/DeploymentSettings.h"
#include "business_logic/platform_and_web_services/api/HttpRequestsInFlight.h"
#include "business_logic/platform_and_web_services/error_reporter/SentryErrorReporter.h"
#include "business_logic/platform_and_web_services/error_reporter/TerminateHandler.h"
#include "business_logic/platform_and_web_services/local_filesystem/TessarynFiles.h"
#include "business_logic/platform_and_web_services/platform/DeepLinkService.h"
#include "business_logic/platform_and_web_services/platform/FocusAppWindow.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/ServiceRegistry.h"
#include "business_logic/stories/initialize/TessarynPlatformChannel.h"
#include "business_logic/stories/pro_vault/shamir/GmpMemoryWiping.h"
#include "gui/l10n/AppLocalizations.h"
#include "gui/services/AppQuit.h"
#include "tessaryn_core_linux/TessarynCoreLinux.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// --help and --version answer without a display.
bool asksForInformationOnly(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        for (const char* opt : {"-h", "--help", "--help-all", "-v", "--version", "-?"}) {
            if (std::strcmp(argv[i], opt) == 0) return true;
        }
    }
    return false;
}

// Lines of the single-instance check before the daily log exists.
void logToStandardError(const QString& line) { std::fprintf(stderr, "Tessaryn: %s\n", line.toLocal8Bit().constData()); }

// A start that ends beside a running instance it cannot use (one that holds
// the data directory and cannot be reached, or one that took the connection
// and never acknowledged the message: frozen, stopped) says why on its error
// output, and in a window when there is a screen (DataInUseNotice). Needs the
// application object. The exit status of such a start.
int refuseStartBesideRunningInstance() {
    AppLocalizations::install(AppLocalizations::systemLanguage());
    DataInUseNotice::tell(QGuiApplication::platformName());
    return 1;
}

// The lock of the data directory (see SingleInstance::holdDataDirectory).
std::optional<SingleInstance::Outcome> holdDataDirectory(SingleInstance& singleInstance, const QByteArray& message) {
    QString lockPath;
    try {
        lockPath = TessarynFiles::getFile(QStringLiteral("instance.lock"));
    } catch (...) {
        // No data directory: the start fails on it later, with its own error.
        return std::nullopt;
    }
    return singleInstance.holdDataDirectory(lockPath, message);
}

// While the application object is made: Qt ends the process (abort) when no
// platform plugin can show a window (no Wayland compositor and no X server
// reachable, or the plugin of the one there is missing). Such a start ends
// instead with Qt's reason and a plain one of its own, and a failure status.
QtMessageHandler g_toolkitMessages = nullptr;
const char* const kNoDisplayText =
    "Tessaryn could not start: there is no display to show its window on. It needs a desktop session: a Wayland "
    "compositor (with Qt's Wayland plugin, Debian's qt6-wayland) or an X server (DISPLAY).\n";

void endWithoutDisplay(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg) {
        if (g_toolkitMessages) g_toolkitMessages(type, context, message);
        else std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
        return;
    }
    std::fprintf(stderr, "%s\n%s", message.toLocal8Bit().constData(), kNoDisplayText);
    std::fflush(stderr);
    std::_Exit(1);
}

void stopStart(const char* stage, const std::exception_ptr& error) {
    std::fprintf(stderr, "Tessaryn could not start (%s): %s\n", stage,
                 describeException(error).toLocal8Bit().constData());
    QCoreApplication::exit(1);
}

// Sets up the error handling, then runs the application runner. A failure of
// the set-up ends the program: nothing could report it.
QCoro::Task<> bootstrap(SentryErrorReporter::AppRunner runner, SentryErrorReporter::VisibilityPredicate isAppVisible) {
    try {
        // Named, never a braced temporary of the co_await expression: GCC 12
        // builds such a temporary in one place, copies its bytes into the
        // coroutine's frame and destroys both, so that the deployment
        // settings' buffers would be released once more than they are held.
        HttpTransportSettings http;
        QCoro::Task<> settingUp =
            AppInitializer::setupErrors(std::move(runner), std::move(http), std::move(isAppVisible));
        co_await std::move(settingUp);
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

    // One running instance per user: a later start hands its link (none:
    // "show the window") to the running one and ends here, before any window.
    QList<QByteArray> arguments;
    for (int i = 0; i < argc; ++i) arguments.append(QByteArray(argv[i]));
    const std::optional<QUrl> initialLink = DeepLinkService::initialLinkFromArguments(arguments, logToStandardError);
    const QByteArray instanceMessage = initialLink ? initialLink->toEncoded() : QByteArray();
    // The launcher's activation token (Wayland) goes with the message to a
    // running instance, or serves this one's window; never to the programs
    // this one starts (a browser opening a link).
    const QByteArray activationToken = qgetenv("XDG_ACTIVATION_TOKEN");
    qunsetenv("XDG_ACTIVATION_TOKEN");
    SingleInstance singleInstance(SingleInstance::defaultSocketPath(), logToStandardError);
    singleInstance.setActivationToken(activationToken);
    const SingleInstance::Outcome firstLook = singleInstance.forwardOrHold(instanceMessage);
    if (firstLook == SingleInstance::Outcome::Forwarded) return 0;

    TerminateHandler::install();
    g_toolkitMessages = qInstallMessageHandler(endWithoutDisplay);
    TessarynApplication app(argc, argv);
    qInstallMessageHandler(g_toolkitMessages);
    describeApplication();
    processCommandLine(app);

    // A running instance that does not answer: never a second one beside it.
    if (firstLook == SingleInstance::Outcome::Unanswered) return refuseStartBesideRunningInstance();
    // One instance per data directory, even when no running instance could be reached.
    if (const std::optional<SingleInstance::Outcome> held = holdDataDirectory(singleInstance, instanceMessage)) {
        return *held == SingleInstance::Outcome::Forwarded ? 0 : refuseStartBesideRunningInstance();
    }
    if (firstLook == SingleInstance::Outcome::Listening) {
        const SingleInstance::Outcome secondLook = singleInstance.listen(instanceMessage);
        if (secondLook == SingleInstance::Outcome::Forwarded) return 0;
        if (secondLook == SingleInstance::Outcome::Unanswered) return refuseStartBesideRunningInstance();
    }
    // Closed while the application object still exists, on every way out.
    const auto closeSingleInstance = qScopeGuard([&singleInstance] { singleInstance.close(); });
    singleInstance.setLog([](const QString& line) { addLog(line); });
    // The deep-link service of the run: the command line's link, then those
    // the running instance receives; an empty message brings the window forward.
    // The story that reads them starts once the window is shown (runApp).
    DeepLinkService::instance().setInitialLink(initialLink);
    // A later start's activation token brings the window forward for its request.
    QObject::connect(&singleInstance, &SingleInstance::linkReceived, &DeepLinkService::instance(),
                     [](const QUrl& link, const QString& token) {
                         handActivationToken(token);
                         DeepLinkService::instance().deliverLink(link);
                     });
    QObject::connect(&singleInstance, &SingleInstance::showRequested, &app, [](const QString& token) {
        handActivationToken(token);
        focusAppWindow();
    });
    // This start's own token: its window's first activation.
    if (SingleInstance::isActivationToken(activationToken)) handActivationToken(QString::fromLatin1(activationToken));

    // A session that ends (SIGTERM) or Ctrl+C in the terminal (SIGINT) ends
    // the run as the tray's Quit does: every vault locked, then the ordered end.
    const TerminationSignals terminationSignals([](int signalNumber) {
        addLog(QStringLiteral("AppQuit: requested by ") +
               (signalNumber == SIGINT ? QStringLiteral("SIGINT") : QStringLiteral("SIGTERM")));
        AppQuit::requestQuit();
    });

    // The host's messenger and its native plugins, for the whole run.
    HostMessenger host;
    registerNativePlugins(host);
    SessionLockWatcher sessionLockWatcher(
        QDBusConnection::systemBus(), QDBusConnection::sessionBus(),
        [&host] {
            host.invokeMethod(QString::fromLatin1(TessarynPlatformChannel::kChannelName),
                              QString::fromLatin1(TessarynPlatformChannel::kPlatformSessionLock));
        },
        [](const QString& line) { addLog(line); });
    sessionLockWatcher.start();

    // The end of the run, in one order, while the application object, the
    // host messenger and its plugins still exist: the window and its screens,
    // then the services of the run, the latest registered first, each before
    // those it was built on (the stories, the servers' clients, the error
    // reporter, the HTTP transport, the proxy resolver, the platform). Nothing
    // of it is left to the static destructors after main returns.
    int status = 0;
    {
        MainWindow window;
        // Reports are sent only while the application is in front.
        SentryErrorReporter::VisibilityPredicate isAppVisible = [] { return isAppVisibleNotifier().value(); };
        // The rest of the start, in one guard: a failure shows the start-error screen.
        SentryErrorReporter::AppRunner runner = [&window, &host] {
            return AppInitializer::runApplication(
                window, ApplicationRunnerSteps::production(&host, BusinessLogicSteps::production(&host)));
        };
        // Started from the event loop, so that a failure can end it.
        QTimer::singleShot(0, &app, [&runner, &isAppVisible] { bootstrap(runner, isAppVisible); });

        status = QApplication::exec();
        // Reports still on their way get a short while; then the requests
        // still in flight end (their callers go on with the failure), so that
        // nothing is left waiting on a connection. With the ordered end
        // before, the whole end stays within 3 s whatever a server does.
        waitForPendingErrorReports(AppQuit::kAfterLoopLimit);
        stopAutolockWatcher();
        endHttpRequestsInFlight(AppQuit::kAfterLoopLimit);
    }
    ServiceRegistry::instance().releaseAll();
    return status;
}
