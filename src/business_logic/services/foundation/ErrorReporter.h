#pragma once

// The process-wide error reporter. The real one (daily log and crash reports)
// lives in the platform layer; everything reaches it through the free
// functions below, which never throw and never wait.

#include <QString>
#include <QVariantMap>

#include <exception>

class ErrorReporter {
public:
    virtual ~ErrorReporter() = default;

    // One line of the local log and a breadcrumb for the next crash report.
    virtual void addLog(const QString& text) = 0;

    // context names the place that caught the error ("TessarynEvent.fromJsonSafe").
    // stackTrace may be empty; hints are extra values for the report.
    virtual void reportException(std::exception_ptr error, const QString& context, const QString& stackTrace,
                                 const QVariantMap& hints) = 0;
};

// Hands text to the registered reporter; does nothing when none is registered.
void addLog(const QString& text);

// Reports an error to the registered reporter; never throws.
void reportException(std::exception_ptr error, const QString& context, const QVariantMap& hints = {},
                     const QString& stackTrace = {});

// Convenience for the current exception inside a catch block.
inline void reportCurrentException(const QString& context, const QVariantMap& hints = {}) {
    reportException(std::current_exception(), context, hints);
}

// A short, non-secret description of an exception: its message for the
// project's own errors and std exceptions, "unknown error" otherwise.
QString describeException(std::exception_ptr error);
