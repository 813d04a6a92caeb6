#pragma once

// Whether the application counts as in front of the user for the automatic
// lock of the vaults: its main window visible (isAppVisibleNotifier) and one
// of its windows active (isAppActiveNotifier), or an AutolockHold taken.
//
// A desktop file dialog (the choice of an import or export file) is a window
// of another process: while it has the focus the application is inactive. The
// stories that open one take an AutolockHold for as long as it is open, so the
// vaults do not lock under the user's eyes. UI thread only.

#include "business_logic/services/foundation/ObservableValue.h"

// How many AutolockHold objects exist; 0 at start.
ObservableValue<int>& autolockHoldCount();

// True while autolockHoldCount() > 0, or while the main window is visible and
// the application active; follows the three values.
ObservableValue<bool>& isAppShownForAutolock();

class AutolockHold {
public:
    AutolockHold();
    ~AutolockHold();
    AutolockHold(const AutolockHold&) = delete;
    AutolockHold& operator=(const AutolockHold&) = delete;
};
