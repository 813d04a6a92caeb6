/*
 * Forwards log lines and errors to the ErrorReporter found in the ServiceRegistry, looked up anew
 * at each call, and swallows whatever the lookup or the reporter throws.
 */
#include "business_logic/services/foundation/ErrorReporter.h"

#include "business_logic/services/foundation/ServiceRegistry.h"

#include <QDebug>

void addLog(const QString& text) {
    try {
        if (auto reporter = ServiceRegistry::instance().get<ErrorReporter>()) reporter->addLog(text);
    } catch (...) {
        // Logging never fails its caller.
    }
}

void reportException(std::exception_ptr error, const QString& context, const QVariantMap& hints,
                     const QString& stackTrace) {
    try {
        if (auto reporter = ServiceRegistry::instance().get<ErrorReporter>()) {
            reporter->reportException(error, context, stackTrace, hints);
        } else {
            // Without a reporter the error still reaches Qt's warning output, but hints and
            // stackTrace are dropped.
            qWarning().noquote() << "Unreported error in" << context << ":" << describeException(error);
        }
    } catch (...) {
    }
}

QString describeException(std::exception_ptr error) {
    if (!error) return QStringLiteral("no error");
    try {
        // An exception_ptr gives no direct access to its object, so it is rethrown and sorted by
        // the handlers below.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}
