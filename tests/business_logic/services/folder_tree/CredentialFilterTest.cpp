/*
 * Checks the preset credential filters and the rule that hasFilters measures a filter against the
 * none preset. The presets are compared flag by flag or through their text, then each of the
 * twelve flags is flipped alone.
 */
#include "business_logic/services/folder_tree/CredentialFilter.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

TEST(CredentialFilterPresets, NoneAndSearchInAllFolders) {
    const CredentialFilter none = CredentialFilter::none();
    // The none preset is not all false: three search flags are on, and hasFilters must still
    // answer false for it.
    EXPECT_EQ(none.toString(),
              "CredentialFilter(hideRootElements: false, showUnsharedItems: false, showSharedItems: false, "
              "showInternetAccounts: false, showSecureCodes: false, showWeakPasswords: false, "
              "showVeryWeakPasswords: false, searchInFolderNames: true, searchInCredentialNames: true, "
              "searchInUrlOrigins: true, searchInLogins: false, searchInNotes: false)");
    EXPECT_FALSE(none.hasFilters());

    // This preset differs from none by switching off the search in credential names and in address
    // origins, which is enough for hasFilters to be true.
    const CredentialFilter folders = CredentialFilter::searchInAllFolders();
    EXPECT_TRUE(folders.searchInFolderNames);
    EXPECT_FALSE(folders.searchInCredentialNames || folders.searchInUrlOrigins || folders.searchInLogins ||
                 folders.searchInNotes);
    EXPECT_TRUE(folders.hasFilters());
}

TEST(CredentialFilterPresets, AnyFlagAwayFromNoneIsAFilter) {
    // Pointers to members let one loop reach every flag. A flag added to the filter must be added
    // here as well, or its effect on hasFilters goes unchecked.
    bool CredentialFilter::*const flags[] = {
        &CredentialFilter::hideRootElements,      &CredentialFilter::showUnsharedItems,
        &CredentialFilter::showSharedItems,       &CredentialFilter::showInternetAccounts,
        &CredentialFilter::showSecureCodes,       &CredentialFilter::showWeakPasswords,
        &CredentialFilter::showVeryWeakPasswords, &CredentialFilter::searchInFolderNames,
        &CredentialFilter::searchInCredentialNames, &CredentialFilter::searchInUrlOrigins,
        &CredentialFilter::searchInLogins,        &CredentialFilter::searchInNotes,
    };
    for (auto flag : flags) {
        // Starting from a fresh preset at each pass keeps exactly one flag changed, so a flag
        // ignored by hasFilters cannot hide behind another.
        CredentialFilter filter = CredentialFilter::none();
        filter.*flag = !(filter.*flag);
        EXPECT_TRUE(filter.hasFilters());
    }
}

}  // namespace
