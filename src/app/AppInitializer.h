#pragma once

// The start of the program, in two stages: setupErrors brings up what every
// later step reports through (the flavour, the proxy resolver, the error
// reporter) and then runs the application runner, the rest of the start.
//
// A failure in setupErrors stops the start (nothing can be reported yet); the
// runner guards its own steps (StartSteps.h), reports a failure under
// "bootstrap" and then shows the start-error screen in the main window instead
// of the application.

#include "app/StartSteps.h"
#include "business_logic/platform_and_web_services/api/HttpTransportSettings.h"
#include "business_logic/platform_and_web_services/error_reporter/SentryErrorReporter.h"

#include <QCoroTask>
#include <QString>

#include <exception>

class MainWindow;

class AppInitializer {
public:
    // The context of errors that escape an event handler of the toolkit.
    static constexpr const char* kToolkitErrorContext = "QtEventHandlerError";
    // The context of a failure of the application runner.
    static constexpr const char* kBootstrapContext = "bootstrap";

    // initAppFlavor(), ProxiedRequest::setupProxy(http) (which logs "NO PROXY"
    // or "WITH PROXY"), then initializeErrorReporter(runner) with the same
    // deployment settings; completes when runner has completed. isAppVisible
    // tells the reporter whether the application is in front.
    static QCoro::Task<> setupErrors(SentryErrorReporter::AppRunner runner, HttpTransportSettings http = {},
                                     SentryErrorReporter::VisibilityPredicate isAppVisible = {});

    // Reports error under context through the registered reporter (stackTrace
    // may be empty: the reporter takes the current one). Never throws, never waits.
    static void onAppError(std::exception_ptr error, const QString& stackTrace, const QString& context);

    // An exception that escaped an event handler: onAppError with the current
    // stack and kToolkitErrorContext.
    static void onToolkitError(std::exception_ptr error);

    // The application runner: installs the language of the rule, then runs the
    // steps in order. Any failure: onAppError(error, its stack, "bootstrap"),
    // then the start-error screen (in the language of the rule) becomes the
    // window's root and the window is shown. Never throws.
    static QCoro::Task<> runApplication(MainWindow& window, ApplicationRunnerSteps steps);

    // The business logic's steps, each awaited in order; failures reach the caller.
    static QCoro::Task<> startBusinessLogic(const BusinessLogicSteps& steps);

    // The error's stack: its own when it carries one, else the catch site's.
    static void showStartError(MainWindow& window, const std::exception_ptr& error, const QString& stackTrace,
                               const QString& supportEmail);
};
