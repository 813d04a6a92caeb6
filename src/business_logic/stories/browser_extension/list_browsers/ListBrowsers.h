#pragma once

// The browsers found on this machine, for the browser-extension page.

#include "business_logic/external_models/browsers/BrowserApp.h"
#include "business_logic/services/foundation/ObservableValue.h"

#include <QCoroTask>

#include <vector>

// Empty until the first detection; in table order.
ObservableValue<std::vector<BrowserApp>>& availableBrowserListNotifier();

// Runs the detection and publishes its result; a failure is reported under
// "storyLoadBrowsers" and leaves the list as it was.
QCoro::Task<> storyLoadAvailableBrowsers();
