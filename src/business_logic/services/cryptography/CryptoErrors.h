#pragma once

// Errors of the cryptography layer that are not part of the exception family:
// the engines turn them into their own exceptions. Messages name what is wrong
// (a field, a size) and never quote a text, a key or clear bytes.

#include <stdexcept>
#include <string>

// An encrypted text, key or parameter that cannot be used as given: wrong field
// count, not base64, wrong size, a limit out of bounds, clear bytes not UTF-8.
class CryptoInputError : public std::runtime_error {
public:
    explicit CryptoInputError(const std::string& message) : std::runtime_error(message) {}
};

// libsodium refused an operation on well-formed input (a sealed box that the
// key pair does not open, a derivation that could not get its memory).
class CryptoLibraryError : public std::runtime_error {
public:
    explicit CryptoLibraryError(const std::string& message) : std::runtime_error(message) {}
};
