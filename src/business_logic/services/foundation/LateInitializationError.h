#pragma once

// A value that is set once during start-up was read before it was set, or set
// a second time. The message names the value.

#include <stdexcept>
#include <string>

class LateInitializationError : public std::logic_error {
public:
    explicit LateInitializationError(const std::string& message) : std::logic_error(message) {}

    static LateInitializationError alreadyInitialized(const std::string& name) {
        return LateInitializationError("LateInitializationError: Field '" + name + "' has already been initialized.");
    }
    static LateInitializationError notInitialized(const std::string& name) {
        return LateInitializationError("LateInitializationError: Field '" + name + "' has not been initialized.");
    }
};

// A copy of the slot (a callback installed at start-up), or notInitialized(name)
// when it is not set. The copy keeps the call safe should the slot be replaced
// while it runs.
template <class Slot>
Slot requireInitialized(const Slot& slot, const std::string& name) {
    if (!slot) throw LateInitializationError::notInitialized(name);
    return slot;
}
