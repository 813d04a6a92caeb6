#pragma once

// The websites the account form suggests for the current vault: the Pro
// server's list for a Pro vault, the built-in list for a personal vault.

#include "business_logic/external_models/website_config/WebsiteConfig.h"
#include "business_logic/services/foundation/ObservableValue.h"

#include <QCoroTask>

#include <memory>
#include <vector>

using WebsiteList = std::shared_ptr<const std::vector<WebsiteConfig>>;

// Empty at start; keeps the last vault's list until the next initWWebsiteList.
ObservableValue<WebsiteList>& websiteListState();

// Loads the current vault's list (nothing without a current vault). Any
// failure (a Pro vault without orchestrator, the server call) is reported
// under "initWebsiteList" and the list keeps its value. Never throws.
QCoro::Task<> initWWebsiteList();
