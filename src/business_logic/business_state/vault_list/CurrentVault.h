#pragma once

// The current vault (the one whose content the screens show), the counter
// that makes the current vault's lists recompute on any vault's state change,
// and the current vault's description and name.

#include "business_logic/business_state/cascade/CascadeValueNotifier.h"
#include "business_logic/external_models/vault_public_description/VaultPublicDescription.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

struct CurrentVault {
    int64_t index = 0;
    bool isPro = false;

    bool operator==(const CurrentVault&) const = default;
};

template <>
struct std::hash<CurrentVault> {
    std::size_t operator()(const CurrentVault& vault) const noexcept;
};

// None at start; set by the stories that open a vault, back to none by the
// lock() of that vault's orchestrator.
CascadeValueNotifier<std::optional<CurrentVault>>& currentVault();
// Setting the vault that is already current changes nothing.
void setCurrentVault(int64_t index, bool isPro);

// Runs 0, 1, ..., 101, 0, ...: every call of vaultStateDidUpdate changes it.
CascadeValueNotifier<int>& vaultStateUpdateCounter();
void vaultStateDidUpdate();

// The description of the current vault among those of its kind, or none.
CascadeValueNotifier<std::optional<VaultPublicDescription>>& currentVaultDescriptionState();
// Its display name; "" when there is none.
CascadeValueNotifier<QString>& currentVaultNameState();
