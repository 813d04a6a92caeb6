#pragma once

// The websites suggested when a personal vault's user names a new internet
// account: well-known services used by a French-speaking public, each with the
// address of its sign-in page. Built into the program (a Pro vault gets its
// list from its server instead).

#include "business_logic/external_models/website_config/WebsiteConfig.h"

#include <vector>

// The fixed list, in its fixed order; built once, never changed, shared by every reader.
const std::vector<WebsiteConfig>& persoWebsites();
