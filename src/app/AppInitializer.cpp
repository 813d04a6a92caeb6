#include "app/AppInitializer.h"

#include "app/MainWindow.h"
#include "gui/app/AppStartError.h"
#include "gui/l10n/AppLocalizations.h"

#include "business_logic/platform_and_web_services/api/ProxiedRequest.h"
#include "business_logic/platform_and_web_services/app_version/AppFlavor.h"
#include "business_logic/platform_and_web_services/error_reporter/StackTrace.h"
#include "business_logic/services/foundation/ErrorReporter.h"

#include <QPointer>

QCoro::Task<> AppInitializer::setupErrors(SentryErrorReporter::AppRunner runner, HttpTransportSettings http,
                                          SentryErrorReporter::VisibilityPredicate isAppVisible) {
    initAppFlavor();
    ErrorReporterSetup reporterSetup;
    reporterSetup.deployment = http.deployment;
    reporterSetup.isAppVisible = std::move(isAppVisible);
    co_await ProxiedRequest::setupProxy(std::move(http));
    co_await initializeErrorReporter(std::move(runner), std::move(reporterSetup));
}

void AppInitializer::onAppError(std::exception_ptr error, const QString& stackTrace, const QString& context) {
    reportException(std::move(error), context, {}, stackTrace);
}

void AppInitializer::onToolkitError(std::exception_ptr error) {
    QString stackTrace;
    try {
        stackTrace = StackTrace::capture(1).toText();
    } catch (...) {
    }
    onAppError(std::move(error), stackTrace, QString::fromLatin1(kToolkitErrorContext));
}

QCoro::Task<> AppInitializer::startBusinessLogic(const BusinessLogicSteps& steps) {
    steps.connectivityHooks();
    co_await steps.deviceUuid();
    co_await steps.platformChecks();
    steps.appVersionCache();
    co_await steps.biometryAvailability();
    co_await steps.cryptography();
    steps.engineHooks();
    steps.registerServices();
    co_await steps.vaultList();
    steps.autolockWatcher();
    co_await steps.browserSetupPreferences();
    steps.startServerSocket();
    steps.sessionLockListener();
    steps.periodicTasks();
}

QCoro::Task<> AppInitializer::runApplication(MainWindow& window, ApplicationRunnerSteps steps) {
    QPointer<MainWindow> guard(&window);
    std::exception_ptr failure;
    QString catchSite;
    try {
        AppLocalizations::install(AppLocalizations::languageOf(steps.locale));
        steps.initWindowManager(window);
        steps.setProVaultRevokedHook();
        steps.startVisibilityListener(window);
        steps.probeNativePlugin();
        co_await steps.startBusinessLogic();
        if (!guard) co_return;
        steps.setupRelativeTime();
        steps.setBrowserExtensionSetupsDialogHook();
        steps.installToolkitErrorHandler();
        steps.runApp(window);
        co_return;
    } catch (...) {
        failure = std::current_exception();
        try {
            catchSite = StackTrace::capture().toText();
        } catch (...) {
        }
    }
    const QString stack = AppStartError::stackOf(failure, catchSite);
    onAppError(failure, stack, QString::fromLatin1(kBootstrapContext));
    if (guard) showStartError(window, failure, stack, steps.supportEmail);
}

void AppInitializer::showStartError(MainWindow& window, const std::exception_ptr& error, const QString& stackTrace,
                                    const QString& supportEmail) {
    window.setCentralWidget(new AppStartError(AppStartError::errorTextOf(error), stackTrace, supportEmail));
    window.show();
}
