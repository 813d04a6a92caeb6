#pragma once

// The error reporter of the run: the daily log and crash reports.
//
// addLog(text) writes "Log: " + text to the daily log and, while reporting is
// on, keeps text (cut to 500 characters) among the 100 latest breadcrumbs of
// the next crash reports.
//
// reportException always writes one line to the daily log, flushed at once:
//
//     ❌ USER ERROR: <text>                           a UserException
//     ❌ PROGRAMMING ERROR: <text>\n<stack trace>     a ProgrammingError
//     ❌ FRAMEWORK ERROR: <text>                      an expected failure of the network
//     ❌ FRAMEWORK ERROR: <text>\n<stack trace>       anything else
//
// The expected failures of the network are the HTTP transport's own that the
// stories handle (the server unreachable, a connect or inactivity time-out, a
// TLS or HTTP protocol failure): ordinary while offline or while a server is
// down, each gets its one line; a stack trace is for an unexpected error.
//
// The stack trace is the caller's, else the exception's own, else the stack
// where the error is reported. Then, while reporting is on and the error is
// one to send (shouldSend), a crash report is made at once (context as tag
// "storyName", the hints, the breadcrumbs) and handed to the UI thread, which
// sends it when the application is visible and drops it otherwise.
// reportException never waits for the network; a report that cannot be sent
// writes one line to the daily log and is never reported again.
//
// Reporting is off when the reporter is created, and turns on once, in
// initialize, just before the application runner runs; it stays off in the
// development flavour, when the crash-report address is empty, and when it
// cannot be read (one log line says so).
//
// addLog and reportException may be called from any thread and never throw: a
// daily log that cannot be written is said once on standard error.

#include "business_logic/platform_and_web_services/DeploymentSettings.h"
#include "business_logic/platform_and_web_services/app_version/AppFlavor.h"
#include "business_logic/platform_and_web_services/app_version/AppVersion.h"
#include "business_logic/platform_and_web_services/error_reporter/CrashReportClient.h"
#include "business_logic/services/foundation/ErrorReporter.h"

#include <QCoroTask>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <chrono>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QEventLoop;
class QObject;

class SentryErrorReporter final : public ErrorReporter, public std::enable_shared_from_this<SentryErrorReporter> {
public:
    // The rest of the start, run once crash reporting is set up.
    using AppRunner = std::function<QCoro::Task<>()>;
    // Whether the application is in front; asked on the UI thread before each
    // report is sent. None: always.
    using VisibilityPredicate = std::function<bool()>;

    static constexpr int kMaxBreadcrumbs = 100;
    static constexpr int kMaxBreadcrumbLength = 500;
    // Reports waiting to be sent; more are dropped (with a log line) until some are done.
    static constexpr int kMaxPendingReports = 30;
    // Performance tracing is not done; the rate the crash-report settings name is kept here.
    static constexpr double kTracesSampleRate = 0.2;

    // Create on the UI thread, owned by a shared pointer.
    explicit SentryErrorReporter(DeploymentSettings deployment, VisibilityPredicate isAppVisible = {});
    ~SentryErrorReporter() override;
    SentryErrorReporter(const SentryErrorReporter&) = delete;
    SentryErrorReporter& operator=(const SentryErrorReporter&) = delete;

    // In the development flavour, runs runner with reporting off. Otherwise sets
    // up the crash-report client (release = version, environment =
    // platformName + "-" + flavour name, user = the device identifier), turns
    // reporting on and runs runner. Completes when runner completes. UI thread.
    QCoro::Task<> initialize(AppFlavor flavour, AppRunner runner, QString version, QString platformName);

    void addLog(const QString& text) override;
    void reportException(std::exception_ptr error, const QString& context, const QString& stackTrace,
                         const QVariantMap& hints) override;

    bool isReporting() const { return m_reporting.load(std::memory_order_acquire); }
    // Reports made and not yet sent or dropped.
    int pendingReportCount() const { return m_pending.load(); }
    // Runs the event loop until every report made so far is sent or dropped,
    // for at most limit. True when none is left. UI thread.
    bool waitForPendingReports(std::chrono::milliseconds limit);

    // The sending rule: never a UserException, never a
    // ServerInternalErrorException of a host outside serviceDomain (the domain
    // itself or a name ending with "." + domain), never a network failure of
    // the HTTP layer (connection, name resolution, time-outs, TLS, HTTP
    // protocol); everything else.
    static bool shouldSend(const std::exception_ptr& error, const QString& serviceDomain);
    // The log line of an error (without the line head); stackTrace is used for
    // programming and framework errors, not for an expected network failure.
    // Empty for an expected network failure that a line already tells (the
    // request's own, or an earlier report's: HttpTransportError::isLogged),
    // which it marks as told otherwise.
    static QString logLineFor(const std::exception_ptr& error, const QString& stackTrace);
    // Whether the line of error carries a stack trace (neither a UserException
    // nor an expected network failure).
    static bool needsStackTrace(const std::exception_ptr& error);

private:
    void writeLine(const QString& line, bool flush) noexcept;
    void startSending(std::shared_ptr<CrashReport> report);
    QCoro::Task<> send(std::shared_ptr<CrashReport> report);
    void reportDone();
    std::vector<CrashReportBreadcrumb> breadcrumbsSnapshot() const;

    DeploymentSettings m_deployment;
    VisibilityPredicate m_isAppVisible;
    // Lives on the UI thread: reports are handed to it.
    std::unique_ptr<QObject> m_uiContext;
    std::shared_ptr<CrashReportClient> m_client;  // set once, before reporting turns on
    std::atomic<bool> m_reporting{false};
    std::atomic<int> m_pending{0};
    std::atomic<bool> m_logFailureSaid{false};
    mutable std::mutex m_breadcrumbsMutex;
    std::deque<CrashReportBreadcrumb> m_breadcrumbs;
    // The loop of waitForPendingReports, quit when the last report is done.
    QEventLoop* m_waitLoop = nullptr;
};

struct ErrorReporterSetup {
    // The crash-report address and the service domain.
    DeploymentSettings deployment = DeploymentSettings::fromBuild();
    // Reduced to "major.minor.patch" for the release of the reports.
    QString versionWithBuildNumber = getAppVersionWithBuildNumber();
    SentryErrorReporter::VisibilityPredicate isAppVisible;
};

// Creates the reporter, registers it as the ErrorReporter of the service
// registry and initialises it with the flavour of the run (appFlavor()), the
// leading "major.minor.patch" of the version and the platform name "linux";
// completes when runner has completed.
QCoro::Task<> initializeErrorReporter(SentryErrorReporter::AppRunner runner, ErrorReporterSetup setup = {});

// waitForPendingReports of the registered reporter (true when there is none).
// The program gives pending reports a short while at exit (AppQuit::kAfterLoopLimit).
bool waitForPendingErrorReports(std::chrono::milliseconds limit = std::chrono::seconds(2));
