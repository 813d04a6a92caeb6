#pragma once

// A text that does not have the form a reader expects at all (a file whose
// layout is wrong). The message is fixed by the reader and never quotes the text.

#include <stdexcept>
#include <string>

class StateError : public std::logic_error {
public:
    explicit StateError(const std::string& message) : std::logic_error(message) {}
};
