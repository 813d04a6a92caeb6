#pragma once

// What the process does when it must end at once (std::terminate: an
// exception that nothing catches, an exception leaving a noexcept function or
// a destructor, a joinable thread destroyed): the daily log gets the line
//
//     ❌ FRAMEWORK ERROR: <the exception's text>\n<stack trace>
//
// flushed to disk (and the same line on standard error), then the process
// aborts as it would have. A second failure while the line is being written
// aborts at once.

#include <QString>

#include <exception>

class TerminateHandler {
public:
    // Installs the handler with std::set_terminate (once per process is enough).
    static void install();

    // The line for error (or for no active exception), without the line head.
    static QString lineFor(const std::exception_ptr& error, const QString& stackTrace);

    [[noreturn]] static void onTerminate() noexcept;
};
