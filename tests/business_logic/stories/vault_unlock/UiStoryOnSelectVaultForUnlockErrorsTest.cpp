// The toast texts of the unlock's errors, in both languages.

#include "business_logic/stories/vault_unlock/UiStoryOnSelectVaultForUnlockErrors.h"

#include <gtest/gtest.h>

namespace {

TEST(UiStoryOnSelectVaultForUnlockErrorsTest, EachErrorHasItsTextInEnglishAndFrench) {
    using E = UiStoryOnSelectVaultForUnlockErrors;
    struct Row {
        E error;
        const char* english;
        const char* french;
    };
    // The rows are listed by hand, so a new error is covered only once it has a row here.
    for (const Row& row : {Row{E::pendingAdminAuthorization, "Waiting for an administrator authorization.",
                               "En attente d'autorisation d'un administrateur."},
                           Row{E::deactivatedByAdmin, "Your device was deactivated by an administrator.",
                               "Votre appareil a été désactivé par un administrateur."},
                           Row{E::deviceRevoked, "Your device was revoked.", "Votre appareil a été révoqué."},
                           Row{E::connectionIssue, "You have no internet connection.",
                               "Vous n'êtes pas connecté à internet."}}) {
        // Every row runs through the same two expectations, so a failure's line alone would not
        // tell which error it concerns; the trace adds its name.
        SCOPED_TRACE(toString(row.error).toStdString());
        EXPECT_EQ(uiStoryOnSelectVaultForUnlockErrorText(row.error, AppLanguage::english), QString::fromUtf8(row.english));
        // The accented texts are UTF-8 bytes: fromUtf8 turns the two bytes of é in "révoqué" into
        // one character before the comparison.
        EXPECT_EQ(uiStoryOnSelectVaultForUnlockErrorText(row.error, AppLanguage::french), QString::fromUtf8(row.french));
    }
}

}  // namespace
