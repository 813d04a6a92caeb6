/*
 * Reads the two browser set-up flags from JSON and prints them as text. The input must pass the
 * object check first, then the struct is filled in declaration order, so swapping the two
 * same-typed values would compile and silently exchange them.
 */
#include "business_logic/external_models/browser_setup_preferences/BrowserSetupPreferences.h"

#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/services/foundation/TextForm.h"

BrowserSetupPreferences BrowserSetupPreferences::fromJson(const Json& map) {
    const Json& obj = jsonread::object(map, "BrowserSetupPreferences");
    return {jsonread::optionalBool(obj, "adminForceSafeBrowserSetup").value_or(false),
            jsonread::optionalBool(obj, "userUseSafeBrowserSetup").value_or(false)};
}

QString BrowserSetupPreferences::toString() const {
    return TextForm(QStringLiteral("BrowserSetupPreferences"))
        .field("adminForceSafeBrowserSetup", adminForceSafeBrowserSetup)
        .field("userUseSafeBrowserSetup", userUseSafeBrowserSetup)
        .str();
}
