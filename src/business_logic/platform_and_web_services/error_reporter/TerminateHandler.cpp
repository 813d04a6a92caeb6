/*
 * Leaves a last message with the stack before the process aborts. install makes onTerminate the
 * handler, which builds its text with lineFor.
 */
#include "business_logic/platform_and_web_services/error_reporter/TerminateHandler.h"

#include "business_logic/platform_and_web_services/error_reporter/StackTrace.h"
#include "business_logic/platform_and_web_services/local_filesystem/LocalLogger.h"
#include "business_logic/services/foundation/ErrorReporter.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

void TerminateHandler::install() { std::set_terminate(&TerminateHandler::onTerminate); }

QString TerminateHandler::lineFor(const std::exception_ptr& error, const QString& stackTrace) {
    const QString text =
        error ? describeException(error) : QStringLiteral("the program was ended without an active exception");
    return QStringLiteral("❌") + QStringLiteral(" FRAMEWORK ERROR: ") + text + u'\n' + stackTrace;
}

void TerminateHandler::onTerminate() noexcept {
    static std::atomic<bool> entered{false};
    // The first entry finds false. A later one, from a failure in this block or from another
    // thread, goes straight to abort.
    if (!entered.exchange(true)) {
        try {
            const QString line = lineFor(std::current_exception(), StackTrace::capture(1).toText());
            // Standard error comes first because the log may throw, and it is flushed because
            // abort need not do so.
            std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
            std::fflush(stderr);
            LocalLogger::shared().writeAndFlush(line);
        } catch (...) {
            // Nothing more can be done: abort below.
        }
    }
    std::abort();
}
