#pragma once

// The protection of the application's window against screen capture, asked
// for when a vault is opened. The desktop gives no such protection on Linux:
// the request does nothing there.

#include "business_logic/services/foundation/ObservableValue.h"

#include <QCoroTask>

class ScreenCaptureStories {
public:
    // Whether the protection is wanted: true, and nothing in the application changes it.
    static ObservableValue<bool>& preventScreenCaptureState();

    // Logs "maybeActivateScreenProtection"; while the protection is wanted,
    // asks the platform for it. Never raises: a failure is reported under
    // "maybeActivateScreenProtection".
    static QCoro::Task<> maybeActivateScreenProtection();
};
