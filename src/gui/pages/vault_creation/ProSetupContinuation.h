#pragma once

// Where a Pro vault's set-up goes once its server has answered with its
// configuration: the single sign-on or e-mail choice when the server offers
// at least one single sign-on configuration, else straight to the e-mail
// set-up. The screen is pushed on the given navigator.

#include "business_logic/external_models/pro_vault_config/ProVaultConfig.h"

#include <QString>

class Navigator;

void continueProVaultSetup(Navigator& navigator, const ProVaultConfig& bankConfig, const QString& url);
