#pragma once

// Whether the application window is in front of the user, and whether a
// window of the application is the active one; both set by the listener of
// AppVisibilityListener.h, which the program installs on its main window.

#include "business_logic/services/foundation/ObservableValue.h"

// false until the listener starts. UI thread only.
ObservableValue<bool>& isAppVisibleNotifier();
// Whether a window of the application is active; false until the listener starts. UI thread only.
ObservableValue<bool>& isAppActiveNotifier();
