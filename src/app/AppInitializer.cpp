#include "app/AppInitializer.h"

#include "business_logic/platform_and_web_services/api/ProxiedRequest.h"
#include "business_logic/platform_and_web_services/app_version/AppFlavor.h"
#include "business_logic/platform_and_web_services/error_reporter/StackTrace.h"
#include "business_logic/services/foundation/ErrorReporter.h"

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
