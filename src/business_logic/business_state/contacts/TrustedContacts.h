#pragma once

// The trusted contacts of the current personal vault, and those that can
// still be invited into one of its shared vaults.

#include "business_logic/business_state/cascade/CascadeValueNotifier.h"
#include "business_logic/business_to_ui_model/TrustedContactState.h"

#include <QString>

#include <vector>

// When the current vault is a personal vault whose state is unlocked, its
// trusted contacts in the state's order; else []. Follows currentVault and
// vaultStateUpdateCounter.
CascadeValueNotifier<std::vector<TrustedContactState>>& trustedContactListState();

// The trusted contacts of the current personal vault (read once, in the
// state's order) that are not yet recipients of the shared vault holding
// elementId: those whose server vault identifier differs from the serverId of
// every recipient of that shared vault (a contact that has not confirmed yet
// has none and is offered). A locked vault gives []. StateError when no
// personal vault is current or when the shared vault is not in the state.
std::vector<TrustedContactState> invitableContactList(const QString& elementId);
