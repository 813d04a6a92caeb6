#pragma once

// Small values about the current vault that the settings and support screens
// show. A current vault whose orchestrator is missing (while it is being
// removed) counts as locked: no devices, no e-mail address.

#include "business_logic/business_state/cascade/CascadeValueNotifier.h"
#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/external_models/vault_public_description/VaultPublicDescription.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// Names of the current personal vault's devices that still use another master
// password; empty without a current vault, for a Pro vault and while locked.
// A new list at every recompute.
CascadeValueNotifier<std::shared_ptr<const QStringList>>& devicesWithDifferentMasterPasswordState();

// The e-mail address of the current vault when it is a Pro vault with an
// orchestrator; none otherwise.
CascadeValueNotifier<std::optional<QString>>& defaultEmailForSupportForm();

// True for a Pro vault; for a personal vault whether its master password
// differs from the built-in default one (false when it has no orchestrator).
bool hasPassword(const CurrentVault& vault);

// The e-mail address of the first description with that index when it is a Pro
// vault's; none when index is none or names no Pro vault.
std::optional<QString> vaultEmailByIndex(const std::vector<VaultPublicDescription>& descriptions,
                                         std::optional<int64_t> index);
