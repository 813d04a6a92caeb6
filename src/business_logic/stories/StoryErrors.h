#pragma once

// What the stories hand to a screen's error callback: the failure itself when
// it is one of the system's own exceptions (TessarynException), else null.

#include <exception>

std::exception_ptr tessarynExceptionOrNull(const std::exception_ptr& error);
