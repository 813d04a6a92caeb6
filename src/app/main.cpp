#include "app/AppInitializer.h"
#include "app/MainWindow.h"
#include "app/TessarynApplication.h"

#include "business_logic/business_state/app_indicators/AppVisibilityListener.h"
#include "business_logic/business_state/app_indicators/DeviceUUID.h"
#include "business_logic/business_state/app_indicators/Jailbroken.h"
#include "business_logic/business_state/app_indicators/PlatformFlags.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/platform_and_web_services/api/ProxiedRequest.h"
#include "business_logic/platform_and_web_services/api/TessarynApi.h"
#include "business_logic/platform_and_web_services/app_version/AppVersion.h"
#include "business_logic/platform_and_web_services/error_reporter/SentryErrorReporter.h"
#include "business_logic/platform_and_web_services/error_reporter/TerminateHandler.h"
#include "business_logic/platform_and_web_services/local_filesystem/RawVaultListPersistor.h"
#include "business_logic/platform_and_web_services/platform/FocusAppWindow.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/ServiceRegistry.h"
#include "business_logic/stories/perso_vault/StoredPersoVaults.h"
#include "tessaryn_core/TessarynPlatform.h"
#include "tessaryn_core_linux/TessarynCoreLinux.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>

#include <sodium.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

void describeApplication() {
    QCoreApplication::setApplicationName(QStringLiteral("Tessaryn"));
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaryn"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TESSARYN_VERSION));
}

void processCommandLine(const QCoreApplication& app) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Tessaryn password manager"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.process(app);  // prints and exits for --help and --version
}

// The stored vault list becomes the vault list orchestrator's (a first start
// writes the empty list), then one locked orchestrator per personal vault. A
// list that cannot be read stops the start. The Pro vault orchestrators come
// with the Pro engine.
QCoro::Task<> initVaultList() {
    PersistableVaultList stored = co_await RawVaultListPersistor::read();
    vaultListOrchestrator().setRawVaultList(std::move(stored));
    vaultListOrchestrator().recomputeState();
    createStoredPersoVaultOrchestrators(vaultListOrchestrator());
}

// The business logic's start, each step awaited in order.
QCoro::Task<> startBusinessLogic() {
    co_await DeviceUUID::init();
    // This desktop is never ChromeOS: the platform has nothing to ask.
    const PlatformFlagQuery askChromeOS = []() -> QCoro::Task<bool> { co_return false; };
    co_await fetchIsChromeOS(askChromeOS);
    const PlatformFlagQuery askIOS16OrLess = []() -> QCoro::Task<bool> { co_return TessarynPlatform::isIOS16OrLess(); };
    co_await checkIOS16OrLess(askIOS16OrLess);
    co_await Jailbroken::init();
    co_await initVaultList();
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
    // The platform first: everything after may use it.
    TessarynCoreLinux::registerWith();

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

    initAppVersionCache();
    if (sodium_init() < 0) {
        std::fputs("Tessaryn: the cryptography library could not start.\n", stderr);
        return 1;
    }
    // The one client of the personal server, for the whole run.
    ServiceRegistry::instance().registerService<TessarynApi>(std::make_shared<TessarynApi>(cachedAppVersion()));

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
    ProxiedRequest::tearDownProxy();
    return status;
}
