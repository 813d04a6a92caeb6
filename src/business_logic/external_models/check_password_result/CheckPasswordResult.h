#pragma once

// The outcomes of checking a master password candidate: right, wrong, blocked
// by the server until a date, or failed for another reason (carrying the
// failure when it is one of the system's own exceptions).

#include "business_logic/services/foundation/DateTimeValue.h"

#include <exception>
#include <variant>

class TessarynException;

struct CheckPasswordSuccess {
    bool operator==(const CheckPasswordSuccess&) const = default;
};

struct CheckPasswordFailed {
    bool operator==(const CheckPasswordFailed&) const = default;
};

struct CheckPasswordTemporized {
    DateTimeValue nextRetryDate;
    bool operator==(const CheckPasswordTemporized&) const = default;
};

class CheckPasswordError {
public:
    CheckPasswordError() = default;
    // Keeps the error only when it is a TessarynException.
    static CheckPasswordError fromError(const std::exception_ptr& error);

    // The system's own exception, or null.
    const std::exception_ptr& exception() const { return m_exception; }
    // The same as a TessarynException, or nullptr (valid while this value lives).
    const TessarynException* tessarynException() const { return m_typed; }

    // Same exception object (identity), or both absent.
    bool operator==(const CheckPasswordError& other) const { return m_exception == other.m_exception; }

private:
    std::exception_ptr m_exception;
    const TessarynException* m_typed = nullptr;
};

using CheckPasswordResult =
    std::variant<CheckPasswordSuccess, CheckPasswordFailed, CheckPasswordTemporized, CheckPasswordError>;
