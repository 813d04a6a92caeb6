/*
 * Supplies the two preset filters, tells whether a filter differs from the plain one, and writes a
 * filter out as text. The value of none() comes from the defaults in the struct, and hasFilters()
 * measures every flag against it, so changing a default there moves both together.
 */
#include "business_logic/services/folder_tree/CredentialFilter.h"

#include "business_logic/services/foundation/TextForm.h"

CredentialFilter CredentialFilter::none() { return CredentialFilter{}; }

// The three hide and show flags that go unnamed here keep their struct defaults, so no item is
// filtered by kind, strength or sharing.
CredentialFilter CredentialFilter::searchInAllFolders() {
    return CredentialFilter{
        .searchInFolderNames = true,
        .searchInCredentialNames = false,
        .searchInUrlOrigins = false,
        .searchInLogins = false,
        .searchInNotes = false,
    };
}

// The search flags count too: searchInAllFolders() has filters, since its searchInCredentialNames
// is false where none() has true. A new flag has to be added to this comparison and to toString()
// by hand.
bool CredentialFilter::hasFilters() const {
    const CredentialFilter n = none();
    return hideRootElements != n.hideRootElements || showUnsharedItems != n.showUnsharedItems ||
           showSharedItems != n.showSharedItems || showInternetAccounts != n.showInternetAccounts ||
           showSecureCodes != n.showSecureCodes || showWeakPasswords != n.showWeakPasswords ||
           showVeryWeakPasswords != n.showVeryWeakPasswords || searchInFolderNames != n.searchInFolderNames ||
           searchInCredentialNames != n.searchInCredentialNames || searchInUrlOrigins != n.searchInUrlOrigins ||
           searchInLogins != n.searchInLogins || searchInNotes != n.searchInNotes;
}

QString CredentialFilter::toString() const {
    return TextForm(QStringLiteral("CredentialFilter"))
        .field("hideRootElements", hideRootElements)
        .field("showUnsharedItems", showUnsharedItems)
        .field("showSharedItems", showSharedItems)
        .field("showInternetAccounts", showInternetAccounts)
        .field("showSecureCodes", showSecureCodes)
        .field("showWeakPasswords", showWeakPasswords)
        .field("showVeryWeakPasswords", showVeryWeakPasswords)
        .field("searchInFolderNames", searchInFolderNames)
        .field("searchInCredentialNames", searchInCredentialNames)
        .field("searchInUrlOrigins", searchInUrlOrigins)
        .field("searchInLogins", searchInLogins)
        .field("searchInNotes", searchInNotes)
        .str();
}
