#pragma once

// How a story hands a failure to its screen: the system's own exceptions go
// to the error callback (the screen translates them), anything else to the
// unexpected-error callback.

#include <exception>
#include <functional>

class TessarynException;

// The one hand-off of a failure by its kind: handOff(the exception) for a
// TessarynException, handOff(null) for any other failure (and for none). The
// pointer lives for the call only.
void handOffFailure(const std::exception_ptr& failure, const std::function<void(const TessarynException*)>& handOff);

// The failure itself when it is a TessarynException, otherwise null.
std::exception_ptr tessarynExceptionOrNull(const std::exception_ptr& failure);

// onError(failure) for a TessarynException, otherwise onUnexpectedError();
// an empty callback is skipped.
void tellStoryFailure(const std::exception_ptr& failure, const std::function<void(std::exception_ptr)>& onError,
                      const std::function<void()>& onUnexpectedError);
