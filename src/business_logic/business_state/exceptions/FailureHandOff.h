#pragma once

// A failure handed on by its kind: the system's own exceptions
// (TessarynException) apart from every other failure.

#include <exception>
#include <functional>

class TessarynException;

// handOff(the exception) for a TessarynException, handOff(null) for any other
// failure (and for none). The pointer lives for the call only.
void handOffFailure(const std::exception_ptr& failure, const std::function<void(const TessarynException*)>& handOff);

// The failure itself when it is a TessarynException, otherwise null.
std::exception_ptr tessarynExceptionOrNull(const std::exception_ptr& failure);
