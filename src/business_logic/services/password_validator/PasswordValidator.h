#pragma once

// Form validation of a new master password.

#include "business_logic/services/AppLanguage.h"

#include <QString>

#include <optional>

// The error text to show under the field (several messages joined by "\n"),
// or nothing when the value is acceptable. strict asks for the strong-password
// rules (upper case, lower case, digit, special character, 12 characters);
// characters outside the allowed set are refused in any case.
std::optional<QString> masterPasswordValidator(const std::optional<QString>& value, AppLanguage language,
                                               bool strict);
