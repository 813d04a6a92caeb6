#pragma once

// The user's filter of the credential list: which items the folder tree keeps
// and where the search text is looked for. A filter is never changed: a change
// builds a new one. It deliberately has no value equality: every new filter is a
// change for whoever holds it, even when its flags equal the previous ones.

#include <QString>

struct CredentialFilter {
    // Leave out the items placed directly in the root folder.
    bool hideRootElements = false;
    // Keep only items that are not in a shared vault.
    bool showUnsharedItems = false;
    // Keep only shared items and the folders that hold them.
    bool showSharedItems = false;
    // Keep only internet accounts (and partner-site accounts).
    bool showInternetAccounts = false;
    // Keep only secure codes.
    bool showSecureCodes = false;
    // Keep internet accounts whose strength is orange.
    bool showWeakPasswords = false;
    // Keep internet accounts whose strength is red.
    bool showVeryWeakPasswords = false;
    // The search text is matched against folder names (kept with the filter;
    // folder names are searched whatever its value).
    bool searchInFolderNames = true;
    // ... against item names.
    bool searchInCredentialNames = true;
    // ... against the origins of account addresses.
    bool searchInUrlOrigins = true;
    // ... against logins.
    bool searchInLogins = false;
    // ... against notes.
    bool searchInNotes = false;

    // Nothing filtered; folder names, item names and address origins searched.
    static CredentialFilter none();
    // Folder pickers: only folder names searched.
    static CredentialFilter searchInAllFolders();

    // False exactly when every flag has its value in none().
    bool hasFilters() const;

    // "CredentialFilter(hideRootElements: false, ...)", every flag in order.
    QString toString() const;
};
