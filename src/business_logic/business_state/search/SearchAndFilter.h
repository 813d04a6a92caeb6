#pragma once

// The search texts of the vault screen and of the folder pickers, and the
// user's credential filter: roots of the cascade, set by the screens and the
// stories, reset whenever a vault is locked, never stored.

#include "business_logic/business_state/cascade/CascadeValueNotifier.h"
#include "business_logic/services/folder_tree/CredentialFilter.h"

#include <QString>

#include <memory>
#include <optional>

// A published filter. Compared by identity: every new filter is a change (and
// starts a walk) even when its flags equal the current ones.
using CredentialFilterPtr = std::shared_ptr<const CredentialFilter>;

// The vault screen's search text, "" at start.
CascadeValueNotifier<QString>& searchState();
// searchState := text, as typed (the search folds case and accents itself).
void setSearch(const QString& text);

// The folder pickers' search text, "" at start.
CascadeValueNotifier<QString>& folderSearchState();
void setFolderSearch(const QString& text);

// The credential filter, CredentialFilter::none() at start.
CascadeValueNotifier<CredentialFilterPtr>& credentialFilterState();
// credentialFilterState := a new CredentialFilter::none().
void resetFilter();

// The flags a caller changes; absent ones keep the current filter's value.
//     setFilter({.showWeakPasswords = true});
struct CredentialFilterChange {
    std::optional<bool> hideRootElements;
    std::optional<bool> showUnsharedItems;
    std::optional<bool> showSharedItems;
    std::optional<bool> showInternetAccounts;
    std::optional<bool> showSecureCodes;
    std::optional<bool> showWeakPasswords;
    std::optional<bool> showVeryWeakPasswords;
    std::optional<bool> searchInFolderNames;
    std::optional<bool> searchInCredentialNames;
    std::optional<bool> searchInUrlOrigins;
    std::optional<bool> searchInLogins;
    std::optional<bool> searchInNotes;
};

// The filter that current becomes with that change. The given flags are first
// adjusted so that the filters stay consistent, each rule reading only what the
// caller gave (never what an earlier rule set):
// - a strength filter turned on turns on the internet accounts and off the secure codes;
// - the internet accounts turned on turn off the secure codes;
// - the internet accounts turned off turn off the secure codes and both strength filters;
// - the secure codes turned on turn off the internet accounts and both strength filters;
// - shared items turned on turn off the unshared ones unless the caller gave
//   those, and the other way round.
CredentialFilter applyFilterChange(const CredentialFilter& current, const CredentialFilterChange& change);

// credentialFilterState := a new filter, applyFilterChange of the current one.
void setFilter(const CredentialFilterChange& change);
