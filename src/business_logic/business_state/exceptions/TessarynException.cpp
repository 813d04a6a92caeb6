/*
 * Turns a caught error of whatever type into text, or into one of the system's own exceptions.
 * Types are told apart by rethrowing the stored pointer and catching it again.
 */
#include "business_logic/business_state/exceptions/TessarynException.h"

QString ExceptionCause::toString() const {
    // A cause given as text wins over a stored error; with neither, the result is "null".
    if (m_text) return *m_text;
    if (!m_error) return QStringLiteral("null");
    try {
        std::rethrow_exception(m_error);
    } catch (const TessarynException& e) {
        return e.text();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

TessarynException::TessarynException(QString text, ExceptionCause cause, QString stackTrace)
    : m_text(std::move(text)),
      m_utf8(m_text.toStdString()),
      m_cause(std::move(cause)),
      m_stackTrace(std::move(stackTrace)) {}

UnknownError::UnknownError(std::exception_ptr cause, QString stackTrace)
    : ProgrammingError(QStringLiteral("UnknownError: ") + ExceptionCause(cause).toString(), ExceptionCause(cause),
                       std::move(stackTrace)) {}

std::exception_ptr asTessarynException(std::exception_ptr error, const QString& stackTrace) {
    if (!error) return error;
    try {
        std::rethrow_exception(error);
    } catch (const TessarynException&) {
        // The system's own exceptions pass through unchanged, so calling this twice does not wrap
        // an error twice.
        return error;
    } catch (...) {
        return std::make_exception_ptr(UnknownError(error, stackTrace));
    }
}
