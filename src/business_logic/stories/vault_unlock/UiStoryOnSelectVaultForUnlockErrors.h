#pragma once

// What an unlock tells the screens through its onError callback, in this
// order, and the toast text the shell shows for each.

#include "business_logic/services/AppLanguage.h"

#include <QString>

enum class UiStoryOnSelectVaultForUnlockErrors {
    // The Pro server waits for an administrator to authorise this device.
    pendingAdminAuthorization,
    // An administrator deactivated this device ("revoked_by_admin").
    deactivatedByAdmin,
    // This device was revoked; the vault has been removed from this machine.
    deviceRevoked,
    // The Pro server could not be reached twice and there is no offline cache.
    connectionIssue,
};

// "UiStoryOnSelectVaultForUnlockErrors.pendingAdminAuthorization", ...
QString toString(UiStoryOnSelectVaultForUnlockErrors error);
// The toast's text in that language.
QString uiStoryOnSelectVaultForUnlockErrorText(UiStoryOnSelectVaultForUnlockErrors error, AppLanguage language);
