#pragma once

// Root of the system's own exceptions and its two branches: UserException (a
// cause the user can act on) and ProgrammingError (an answer or state that
// should not happen). The text of an exception is what what() returns.

#include <stdexcept>
#include <string>

class TessarynException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class UserException : public TessarynException {
public:
    using TessarynException::TessarynException;
};

class ProgrammingError : public TessarynException {
public:
    using TessarynException::TessarynException;
};

// An encrypted text lacks the format tag that its reader expects.
class BadCryptoFormatException : public UserException {
public:
    BadCryptoFormatException() : UserException("BadCryptoFormatException") {}
};
