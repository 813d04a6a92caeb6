#pragma once

// The family of every failure the system raises itself. A class names the
// cause; its branch tells the error reporter and the stories whose business it
// is: UserException (the user can act on it or must be told; logged, never sent
// to crash reports) or ProgrammingError (an answer or state that should not
// happen; logged with its stack trace and reported). Every concrete class is
// final and derives from exactly one branch; the screens translate by exact
// class. The text (what(), text()) is fixed per class and may be shown to users.

#include <QString>

#include <exception>
#include <optional>

// What a failure wraps: a text, another error, or nothing (shown as "null").
class ExceptionCause {
public:
    ExceptionCause() = default;
    ExceptionCause(std::nullopt_t) {}
    ExceptionCause(QString text) : m_text(std::move(text)) {}
    ExceptionCause(const char* text) : m_text(QString::fromUtf8(text)) {}
    ExceptionCause(std::optional<QString> text) : m_text(std::move(text)) {}
    ExceptionCause(std::exception_ptr error) : m_error(std::move(error)) {}

    bool isEmpty() const { return !m_text && !m_error; }
    const std::optional<QString>& text() const { return m_text; }
    const std::exception_ptr& error() const { return m_error; }
    // The cause's text, the wrapped error's text, or "null".
    QString toString() const;

private:
    std::optional<QString> m_text;
    std::exception_ptr m_error;
};

class TessarynException : public std::exception {
public:
    const char* what() const noexcept override { return m_utf8.c_str(); }
    const QString& text() const { return m_text; }
    const ExceptionCause& cause() const { return m_cause; }
    const QString& stackTrace() const { return m_stackTrace; }

protected:
    TessarynException(QString text, ExceptionCause cause, QString stackTrace);

private:
    QString m_text;
    std::string m_utf8;
    ExceptionCause m_cause;
    QString m_stackTrace;
};

class UserException : public TessarynException {
protected:
    explicit UserException(QString text, ExceptionCause cause = {}, QString stackTrace = {})
        : TessarynException(std::move(text), std::move(cause), std::move(stackTrace)) {}
};

class ProgrammingError : public TessarynException {
protected:
    explicit ProgrammingError(QString text, ExceptionCause cause = {}, QString stackTrace = {})
        : TessarynException(std::move(text), std::move(cause), std::move(stackTrace)) {}
};

// A failure from outside the family handed on as one of it: "UnknownError: " and
// the wrapped error's text.
class UnknownError final : public ProgrammingError {
public:
    explicit UnknownError(std::exception_ptr cause, QString stackTrace = {});
};

// The error itself when it is a TessarynException, otherwise an UnknownError wrapping it.
std::exception_ptr asTessarynException(std::exception_ptr error, const QString& stackTrace = {});

// A class without fields whose text is its own name.
#define TESSARYN_PLAIN_EXCEPTION(Name, Branch)              \
    class Name final : public Branch {                      \
    public:                                                 \
        Name() : Branch(QStringLiteral(#Name)) {}           \
    }
