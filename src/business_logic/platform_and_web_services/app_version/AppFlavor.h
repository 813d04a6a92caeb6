#pragma once

// The build flavour, fixed once at start-up by initAppFlavor(). This system
// always runs the production flavour; the development flavour starts without
// crash reports.

#include <QString>

enum class AppFlavor { dev, prod };

// "dev" / "prod".
QString appFlavorName(AppFlavor flavour);
// "AppFlavor.prod".
QString toString(AppFlavor flavour);

// Sets the flavour of the run to prod. A second call fails with
// LateInitializationError naming "appFlavor".
void initAppFlavor();
// The flavour of the run; LateInitializationError before initAppFlavor().
// Thread-safe.
AppFlavor appFlavor();
// Unsets the flavour (tests).
void forgetAppFlavor();
