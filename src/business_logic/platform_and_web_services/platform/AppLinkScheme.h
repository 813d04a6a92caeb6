#pragma once

// The scheme of the application's own links ("tessaryn://…"): the one the
// desktop entry registers for the application, and the one every reader of
// the app's links recognises.

#include <QString>

inline constexpr QLatin1StringView kAppLinkScheme{"tessaryn"};
