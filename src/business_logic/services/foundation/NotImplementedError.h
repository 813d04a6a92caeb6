#pragma once

// Raised by an operation that this platform or build does not provide.

#include <stdexcept>
#include <string>

class NotImplementedError : public std::logic_error {
public:
    explicit NotImplementedError(const std::string& message) : std::logic_error(message) {}
};
