#pragma once

// The search text of the vault screen and the user's credential filter: roots
// of the cascade, set by the screens and the stories, reset whenever a vault
// is locked, never stored.

#include "business_logic/business_state/cascade/CascadeValueNotifier.h"
#include "business_logic/services/folder_tree/CredentialFilter.h"

#include <QString>

#include <memory>

// A published filter. Compared by identity: every new filter is a change (and
// starts a walk) even when its flags equal the current ones.
using CredentialFilterPtr = std::shared_ptr<const CredentialFilter>;

// The vault screen's search text, "" at start.
CascadeValueNotifier<QString>& searchState();
// searchState := text, as typed (the search folds case and accents itself).
void setSearch(const QString& text);

// The credential filter, CredentialFilter::none() at start.
CascadeValueNotifier<CredentialFilterPtr>& credentialFilterState();
// credentialFilterState := a new CredentialFilter::none().
void resetFilter();
