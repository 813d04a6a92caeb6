/*
 * Writes log texts and errors to the daily log and turns the errors that qualify into crash
 * reports. The free functions and static methods classify an error by rethrowing its pointer and
 * catching it by type. reportException does its part on the caller's thread: it logs, builds the
 * report, counts it in m_pending and queues it to the thread of m_uiContext. There startSending
 * and send finish the work, and reportDone gives the count back and wakes waitForPendingReports.
 * m_client must be set before m_reporting turns true, because the flag is what guards it.
 */
#include "business_logic/platform_and_web_services/error_reporter/SentryErrorReporter.h"

#include "business_logic/business_state/exceptions/ApiExceptions.h"
#include "business_logic/business_state/exceptions/TessarynException.h"
#include "business_logic/platform_and_web_services/api/HttpTransportError.h"
#include "business_logic/platform_and_web_services/error_reporter/CrashReportClient.h"
#include "business_logic/platform_and_web_services/error_reporter/StackTrace.h"
#include "business_logic/platform_and_web_services/local_filesystem/DeviceUUIDPersistor.h"
#include "business_logic/platform_and_web_services/local_filesystem/LocalLogger.h"
#include "business_logic/services/RemoveSuffixFromVersion.h"
#include "business_logic/services/foundation/ServiceRegistry.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <cxxabi.h>

#include <cstdio>
#include <typeinfo>

namespace {

constexpr const char* kReporterPlatformName = "linux";

enum class ReportedKind { user, programming, framework };

ReportedKind reportedKindOf(const std::exception_ptr& error) {
    // Rethrowing a null pointer is undefined, so the helpers here test for null before they
    // rethrow. No error at all counts as a framework error.
    if (!error) return ReportedKind::framework;
    try {
        std::rethrow_exception(error);
    } catch (const UserException&) {
        return ReportedKind::user;
    } catch (const ProgrammingError&) {
        return ReportedKind::programming;
    } catch (...) {
        return ReportedKind::framework;
    }
}

// The dynamic type of the error, readable ("ServerInternalErrorException", "std::runtime_error").
QString reportedTypeName(const std::exception_ptr& error) {
    if (!error) return QStringLiteral("Error");
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return demangledName(typeid(e).name());
    } catch (...) {
        // A thrown value that is not a std::exception, such as an int, has no object to ask, so
        // its type comes from the C++ runtime, which can give null for a foreign exception.
        const std::type_info* type = abi::__cxa_current_exception_type();
        return type ? demangledName(type->name()) : QStringLiteral("Error");
    }
}

// The exception's own stack trace (the family may carry one); empty otherwise.
QString reporterOwnStackTraceOf(const std::exception_ptr& error) {
    if (!error) return {};
    try {
        std::rethrow_exception(error);
    } catch (const TessarynException& e) {
        return e.stackTrace();
    } catch (...) {
        return {};
    }
}

// A failure of the network or of the server's transport that the stories
// handle as such (the server unreachable, a time-out, a TLS or HTTP protocol
// failure): an expected failure, logged in one line and never sent. A story
// that hands it on wrapped in an UnknownError changes nothing.
std::exception_ptr reporterExpectedNetworkFailureIn(const std::exception_ptr& error) {
    if (!error) return {};
    try {
        std::rethrow_exception(error);
    } catch (const UnknownError& e) {
        // One level of wrapping is opened. UnknownError around an HttpTransportError gives the
        // inner pointer, so callers describe and mark the transport error itself. UnknownError
        // around another UnknownError gives null and is treated as unexpected, which also ends the
        // recursion after one step.
        const std::exception_ptr& wrapped = e.cause().error();
        if (!wrapped) return {};
        try {
            std::rethrow_exception(wrapped);
        } catch (const UnknownError&) {
            return {};
        } catch (...) {
            return reporterExpectedNetworkFailureIn(wrapped);
        }
    } catch (const HttpTransportError& e) {
        if (e.isOrdinaryNetworkFailure()) return error;
        return {};
    } catch (...) {
        return {};
    }
}

bool reporterIsExpectedNetworkFailure(const std::exception_ptr& error) {
    return static_cast<bool>(reporterExpectedNetworkFailureIn(error));
}

bool reporterIsServiceHost(QString host, QString domain) {
    host = host.toLower();
    domain = domain.trimmed().toLower();
    while (domain.startsWith(u'.')) domain.remove(0, 1);
    if (domain.isEmpty() || host.isEmpty()) return false;
    // The dot in front keeps lookalike names out: with domain "x.y", host "a.x.y" matches and
    // "ax.y" does not. Leading dots were stripped above, so ".x.y" works the same way.
    return host == domain || host.endsWith(u'.' + domain);
}

}  // namespace

SentryErrorReporter::SentryErrorReporter(DeploymentSettings deployment, VisibilityPredicate isAppVisible)
    : m_deployment(std::move(deployment)),
      m_isAppVisible(std::move(isAppVisible)),
      m_uiContext(std::make_unique<QObject>()) {}

// A QObject has to be deleted on its own thread. When the last owner lets go elsewhere, ownership
// is released and deleteLater leaves the deletion to the UI thread's event loop.
SentryErrorReporter::~SentryErrorReporter() {
    // Reports handed to the UI thread and not yet started are dropped with the context.
    if (m_uiContext && QThread::currentThread() != m_uiContext->thread()) m_uiContext.release()->deleteLater();
}

QCoro::Task<> SentryErrorReporter::initialize(AppFlavor flavour, AppRunner runner, QString version,
                                              QString platformName) {
    // Keeps the reporter alive while the coroutine is suspended, whatever the caller does with its
    // own pointer.
    const std::shared_ptr<SentryErrorReporter> self = shared_from_this();
    if (flavour != AppFlavor::dev) {
        const QString address = m_deployment.crashReportDsn.trimmed();
        std::optional<CrashReportDsn> dsn;
        if (!address.isEmpty()) {
            dsn = CrashReportDsn::parse(address);
            if (!dsn) writeLine(QStringLiteral("Crash reports are off: the crash-report address cannot be read."), true);
        }
        if (dsn) {
            auto client = std::make_shared<CrashReportClient>(*dsn, std::move(version),
                                                              platformName + u'-' + appFlavorName(flavour));
            // Reports carry the device identifier as their user.
            try {
                // A failure here costs the reports their user and nothing more: the client is
                // still stored and reporting still turns on.
                client->setUserId(co_await DeviceUUIDPersistor::get());
            } catch (...) {
                writeLine(QStringLiteral("Crash reports carry no device identifier: ") +
                              describeException(std::current_exception()),
                          false);
            }
            // This order matters. The release store pairs with the acquire load in isReporting(),
            // so a thread that sees the flag set also sees the finished client, which is read
            // without a lock.
            m_client = std::move(client);
            m_reporting.store(true, std::memory_order_release);
        }
    }
    // Reached with reporting on or off, so an unreadable address does not stop the start of the
    // application. An exception of the runner passes on to whoever awaits this.
    if (runner) co_await runner();
}

void SentryErrorReporter::writeLine(const QString& line, bool flush) noexcept {
    try {
        if (flush) LocalLogger::shared().writeAndFlush(line);
        else LocalLogger::shared().write(line);
    } catch (...) {
        // exchange returns the former value, so the first failure alone gets its line on standard
        // error. Describing the error can throw as well, hence the inner try in a noexcept method.
        if (!m_logFailureSaid.exchange(true)) {
            try {
                std::fprintf(stderr, "Tessaryn: the daily log cannot be written: %s\n",
                             describeException(std::current_exception()).toLocal8Bit().constData());
            } catch (...) {
            }
        }
    }
}

void SentryErrorReporter::addLog(const QString& text) {
    try {
        writeLine(QStringLiteral("Log: ") + text, false);
        if (!isReporting()) return;
        // The time is taken and the text copied before the lock, which then covers the deque
        // alone. Threads that log together may therefore append in a slightly different order than
        // their timestamps.
        CrashReportBreadcrumb breadcrumb{QDateTime::currentDateTimeUtc(), text.left(kMaxBreadcrumbLength)};
        std::lock_guard lock(m_breadcrumbsMutex);
        m_breadcrumbs.push_back(std::move(breadcrumb));
        while (m_breadcrumbs.size() > static_cast<std::size_t>(kMaxBreadcrumbs)) m_breadcrumbs.pop_front();
    } catch (...) {
        // Logging never fails its caller.
    }
}

std::vector<CrashReportBreadcrumb> SentryErrorReporter::breadcrumbsSnapshot() const {
    std::lock_guard lock(m_breadcrumbsMutex);
    return {m_breadcrumbs.begin(), m_breadcrumbs.end()};
}

bool SentryErrorReporter::needsStackTrace(const std::exception_ptr& error) {
    return reportedKindOf(error) != ReportedKind::user && !reporterIsExpectedNetworkFailure(error);
}

// Asking for the line can change the error. The first call for an expected network failure returns
// the line and marks the failure as logged; the next one returns an empty text, and
// reportException then writes nothing.
QString SentryErrorReporter::logLineFor(const std::exception_ptr& error, const QString& stackTrace) {
    if (const std::exception_ptr network = reporterExpectedNetworkFailureIn(error)) {
        // One line for one failure: none when the request that met it, or an
        // earlier report of it, already told it.
        try {
            std::rethrow_exception(network);
        } catch (const HttpTransportError& transport) {
            if (transport.isLogged()) return {};
            transport.markLogged();
        } catch (...) {
        }
        return QStringLiteral("❌") + QStringLiteral(" FRAMEWORK ERROR: ") + describeException(network);
    }
    const QString text = describeException(error);
    switch (reportedKindOf(error)) {
    case ReportedKind::user: return QStringLiteral("❌") + QStringLiteral(" USER ERROR: ") + text;
    case ReportedKind::programming:
        return QStringLiteral("❌") + QStringLiteral(" PROGRAMMING ERROR: ") + text + u'\n' + stackTrace;
    case ReportedKind::framework: break;
    }
    return QStringLiteral("❌") + QStringLiteral(" FRAMEWORK ERROR: ") + text + u'\n' + stackTrace;
}

// The test for network failures comes before the type switch because such a failure may sit inside
// an UnknownError, which the last handler would send. A null error is sent.
bool SentryErrorReporter::shouldSend(const std::exception_ptr& error, const QString& serviceDomain) {
    if (!error) return true;
    if (reporterIsExpectedNetworkFailure(error)) return false;
    try {
        std::rethrow_exception(error);
    } catch (const UserException&) {
        return false;
    } catch (const ServerInternalErrorException& e) {
        // With an empty service domain, or a url that has no host, the answer is no and the server
        // error stays in the daily log.
        return reporterIsServiceHost(QUrl(e.url()).host(), serviceDomain);
    } catch (...) {
        return true;
    }
}

void SentryErrorReporter::reportException(std::exception_ptr error, const QString& context, const QString& stackTrace,
                                          const QVariantMap& hints) {
    try {
        StackTrace trace;
        QString traceText;
        if (needsStackTrace(error)) {
            traceText = stackTrace.isEmpty() ? reporterOwnStackTraceOf(error) : stackTrace;
            if (traceText.isEmpty()) {
                // capture(0) would begin with this method, its direct caller. Skipping one more
                // frame makes the trace begin where the error was reported.
                trace = StackTrace::capture(1);
                traceText = trace.toText();
            } else {
                // The log keeps the given text as it is; the parsed frames are for the crash
                // report.
                trace = StackTrace::fromText(traceText);
            }
        }
        // Written before the checks on sending, so the daily log has the error even when reporting
        // is off, the error is not one to send, or the queue is full.
        if (const QString line = logLineFor(error, traceText); !line.isEmpty()) writeLine(line, true);

        if (!isReporting() || !shouldSend(error, m_deployment.serviceDomain)) return;
        // With 29 reports waiting this one goes ahead as the thirtieth; with 30 waiting it is
        // dropped.
        if (m_pending.load() >= kMaxPendingReports) {
            writeLine(QStringLiteral("Crash report dropped: too many reports are waiting to be sent."), false);
            return;
        }

        auto report = std::make_shared<CrashReport>();
        report->eventId = CrashReport::newEventId();
        report->timestamp = QDateTime::currentDateTimeUtc();
        report->context = context;
        report->exceptionType = reportedTypeName(error);
        report->exceptionText = describeException(error);
        report->stackTrace = std::move(trace);
        report->hints = hints;
        report->breadcrumbs = breadcrumbsSnapshot();

        // Counted before it is queued, since the UI thread could otherwise finish the report and
        // call reportDone first, taking the count below zero. A failed queueing gives the count
        // back.
        m_pending.fetch_add(1);
        // A weak pointer, so that a queued report does not keep the reporter alive. If the
        // reporter is gone by then, the report is dropped.
        const std::weak_ptr<SentryErrorReporter> weak = weak_from_this();
        const bool queued = QMetaObject::invokeMethod(
            m_uiContext.get(),
            [weak, report] {
                if (const std::shared_ptr<SentryErrorReporter> self = weak.lock()) self->startSending(report);
            },
            Qt::QueuedConnection);
        if (!queued) m_pending.fetch_sub(1);
    } catch (...) {
        // Reporting never fails its caller.
    }
}

// Runs on the UI thread for a report already counted in m_pending, so each way out has to lead to
// reportDone, or waitForPendingReports would run to its limit. A visibility predicate that throws
// counts as not visible.
void SentryErrorReporter::startSending(std::shared_ptr<CrashReport> report) {
    bool visible = true;
    try {
        visible = !m_isAppVisible || m_isAppVisible();
    } catch (...) {
        visible = false;
    }
    if (!visible) {
        reportDone();
        return;
    }
    // Runs on its own; send() catches everything and ends with reportDone().
    send(std::move(report));
}

QCoro::Task<> SentryErrorReporter::send(std::shared_ptr<CrashReport> report) {
    // Nobody holds the task that startSending begins, so these two copies keep the reporter and
    // the client alive until sending ends.
    const std::shared_ptr<SentryErrorReporter> self = shared_from_this();
    const std::shared_ptr<CrashReportClient> client = m_client;
    try {
        const QByteArray envelope = client->envelopeFor(*report, QDateTime::currentDateTimeUtc());
        co_await client->send(envelope);
    } catch (...) {
        // Said once in the local log; never reported (a report about reports could loop).
        writeLine(QStringLiteral("Crash report not sent: ") + describeException(std::current_exception()), false);
    }
    reportDone();
}

void SentryErrorReporter::reportDone() {
    // fetch_sub returns the count before the subtraction, so 1 means that this was the last
    // report. m_waitLoop is a plain pointer, which requires this to run on the thread that waits.
    if (m_pending.fetch_sub(1) == 1 && m_waitLoop) m_waitLoop->quit();
}

bool SentryErrorReporter::waitForPendingReports(std::chrono::milliseconds limit) {
    if (m_pending.load() == 0) return true;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(limit);
    // Calls can nest, because the loop may run code that waits again. The inner call puts its own
    // loop in place and restores the outer one afterwards.
    QEventLoop* const outer = std::exchange(m_waitLoop, &loop);
    // quit() has no effect on a loop that is not yet running, so the loop is entered only if
    // something is still pending.
    if (m_pending.load() != 0) loop.exec();
    m_waitLoop = outer;
    const bool done = m_pending.load() == 0;
    // reportDone quit the inner loop alone, so the outer call must be woken here, or it would sit
    // until its deadline with nothing left to wait for.
    if (done && outer) outer->quit();
    return done;
}

QCoro::Task<> initializeErrorReporter(SentryErrorReporter::AppRunner runner, ErrorReporterSetup setup) {
    auto reporter = std::make_shared<SentryErrorReporter>(std::move(setup.deployment), std::move(setup.isAppVisible));
    // Registered before initialize runs, so errors met while crash reporting is being set up
    // already reach the daily log.
    ServiceRegistry::instance().registerService<ErrorReporter>(reporter);
    const QString version = removeSuffixFromVersion(setup.versionWithBuildNumber);
    co_await reporter->initialize(appFlavor(), std::move(runner), version, QString::fromLatin1(kReporterPlatformName));
}

bool waitForPendingErrorReports(std::chrono::milliseconds limit) {
    // A registered reporter of another type gives null here and counts as having nothing to wait
    // for.
    const auto reporter = std::dynamic_pointer_cast<SentryErrorReporter>(ServiceRegistry::instance().get<ErrorReporter>());
    return !reporter || reporter->waitForPendingReports(limit);
}
