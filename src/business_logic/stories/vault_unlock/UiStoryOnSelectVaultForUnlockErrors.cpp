/*
 * Maps each unlock error to two strings: a fixed identifier that does not depend on the language,
 * and the sentence shown to the user in French or English.
 */
#include "business_logic/stories/vault_unlock/UiStoryOnSelectVaultForUnlockErrors.h"

// The switch has no default, so a compiler that checks enum switches can point out an enumerator
// added without its string.
QString toString(UiStoryOnSelectVaultForUnlockErrors error) {
    switch (error) {
        case UiStoryOnSelectVaultForUnlockErrors::pendingAdminAuthorization:
            return QStringLiteral("UiStoryOnSelectVaultForUnlockErrors.pendingAdminAuthorization");
        case UiStoryOnSelectVaultForUnlockErrors::deactivatedByAdmin:
            return QStringLiteral("UiStoryOnSelectVaultForUnlockErrors.deactivatedByAdmin");
        case UiStoryOnSelectVaultForUnlockErrors::deviceRevoked:
            return QStringLiteral("UiStoryOnSelectVaultForUnlockErrors.deviceRevoked");
        case UiStoryOnSelectVaultForUnlockErrors::connectionIssue:
            return QStringLiteral("UiStoryOnSelectVaultForUnlockErrors.connectionIssue");
    }
    // Reached only by a value cast from outside the enumerators; the result is then a null
    // QString.
    return {};
}

QString uiStoryOnSelectVaultForUnlockErrorText(UiStoryOnSelectVaultForUnlockErrors error, AppLanguage language) {
    // French is the only language tested for, so every other AppLanguage value gets the English
    // text: deviceRevoked gives "Votre appareil a été révoqué." for french and "Your device was
    // revoked." otherwise.
    const bool fr = language == AppLanguage::french;
    switch (error) {
        case UiStoryOnSelectVaultForUnlockErrors::pendingAdminAuthorization:
            return fr ? QStringLiteral("En attente d'autorisation d'un administrateur.")
                      : QStringLiteral("Waiting for an administrator authorization.");
        case UiStoryOnSelectVaultForUnlockErrors::deactivatedByAdmin:
            return fr ? QStringLiteral("Votre appareil a été désactivé par un administrateur.")
                      : QStringLiteral("Your device was deactivated by an administrator.");
        case UiStoryOnSelectVaultForUnlockErrors::deviceRevoked:
            return fr ? QStringLiteral("Votre appareil a été révoqué.") : QStringLiteral("Your device was revoked.");
        case UiStoryOnSelectVaultForUnlockErrors::connectionIssue:
            return fr ? QStringLiteral("Vous n'êtes pas connecté à internet.")
                      : QStringLiteral("You have no internet connection.");
    }
    // As in toString, a value outside the enumerators yields a null string.
    return {};
}
