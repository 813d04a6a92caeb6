#pragma once

// How a story hands a failure to its screen: the system's own exceptions go
// to the error callback (the screen translates them), anything else to the
// unexpected-error callback. The hand-off by kind itself (handOffFailure,
// tessarynExceptionOrNull) is in FailureHandOff.h.

#include "business_logic/business_state/exceptions/FailureHandOff.h"

#include <exception>
#include <functional>

// onError(failure) for a TessarynException, otherwise onUnexpectedError();
// an empty callback is skipped.
void tellStoryFailure(const std::exception_ptr& failure, const std::function<void(std::exception_ptr)>& onError,
                      const std::function<void()>& onUnexpectedError);
