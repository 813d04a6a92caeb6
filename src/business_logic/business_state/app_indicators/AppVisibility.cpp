#include "business_logic/business_state/app_indicators/AppVisibility.h"

// Apart from the listener (AppVisibilityListener.cpp), which needs Qt Widgets:
// a program that only reads these values (the auto-lock, a command-line tool)
// does not load the graphical libraries.

ObservableValue<bool>& isAppVisibleNotifier() {
    static ObservableValue<bool> value(false, QStringLiteral("isAppVisibleNotifier"));
    return value;
}

ObservableValue<bool>& isAppActiveNotifier() {
    static ObservableValue<bool> value(false, QStringLiteral("isAppActiveNotifier"));
    return value;
}
