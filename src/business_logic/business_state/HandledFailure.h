#pragma once

// Whether a failure is one that the screens' fetches turn into an error state
// or flag: the TessarynException family, and the runtime failures that stand
// outside it (the HTTP transport's errors, the strict readers' JsonError on a
// malformed answer, CryptoInputError). Anything else (std::logic_error and its
// kin, allocation failures) is a program fault and goes on to the caller.

#include <exception>

bool isHandledFailure(const std::exception_ptr& error);
