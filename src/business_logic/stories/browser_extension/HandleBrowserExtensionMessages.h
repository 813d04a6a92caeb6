#pragma once

// The request dispatcher of the browser-extension bridge: every request an
// extension sends over its session arrives here decrypted, as a JSON object
// whose "request" names the operation, and gets its reply object (never an
// exception):
//
// "ping" {"pong": true}; "unlockVault" and "lockVault" {} (through
// BrowserUIEvents, then the refresh push); "getVaultListContent"
// {"persoVaults", "proVaults"}; "getAccountCredentials" {"login", "password",
// "passwordShield"}; "copyPassword" {}; "getAccountTotp" {"totp",
// "remainingSeconds"}; "getHttpBasicAuthenticatedUrl" {"authenticatedUrl"};
// "generateStrongPassword" {"generatedPassword"}; "createAccountInVault",
// "updateAccountInVault", "addUrlToAccount" {"success": true or false}.
// No "request": {"error": "missing_request"}; an unknown name: {"error":
// "unknwown_request"} (the extensions' spelling); any failure is reported
// under "handleBrowserExtensionMessages" and answered {"error":
// "contract_error"}.
//
// Vaults are named by their index; a locked vault counts as absent. Levels
// are those of the vault asked: credentials and codes serve every level
// (blind members autofill without seeing), copying a password or building an
// authenticated address needs reader or above, changing an account needs
// owner or editor. A write that wrote nothing (no unlocked vault of that
// index, level too low, no usable address) answers {"success": false}.
//
// Only requests that stand for a user action in the page restart the
// auto-lock timers of the unlocked vaults, and only when served; the loader
// is hidden only after a request that showed it. UI thread only.

#include "business_logic/services/foundation/Json.h"

#include <QString>
#include <QCoroTask>

QCoro::Task<Json> handleBrowserExtensionMessages(Json request);

// Whether a served request of that name restarts the auto-lock timers.
bool browserExtensionRequestIsUserAction(const QString& requestName);
