#pragma once

// How browser extensions may be set up: whether a Pro server's administrator
// requires the safe set-up, and whether the user chose it. Read from the Pro
// server's answer: each key an optional boolean, absent or null giving false.

#include "business_logic/services/foundation/Json.h"

#include <QString>

struct BrowserSetupPreferences {
    bool adminForceSafeBrowserSetup = false;
    bool userUseSafeBrowserSetup = false;

    bool operator==(const BrowserSetupPreferences&) const = default;

    static BrowserSetupPreferences fromJson(const Json& map);
    // Both flags false: used when the preferences cannot be fetched.
    static BrowserSetupPreferences unknown() { return {}; }
    QString toString() const;
};
