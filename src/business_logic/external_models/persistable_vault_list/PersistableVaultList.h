#pragma once

// The content of the vault list file: which vaults exist on this machine.
//
// JSON: {"nextVaultIndex": number, "persoVaultList": [...], "proVaultList": [...]}.

#include "business_logic/external_models/vault_public_description/VaultPublicDescription.h"
#include "business_logic/services/foundation/Json.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

struct PersistableVaultList {
    // The index the next vault created gets (one counter for both kinds).
    int64_t nextVaultIndex = 1;
    std::vector<PersoVaultPublicDescription> persoVaultList;
    std::vector<ProVaultPublicDescription> proVaultList;

    bool operator==(const PersistableVaultList&) const = default;

    // nextVaultIndex 1, both lists empty.
    static PersistableVaultList empty();

    // Every argument given replaces its field; the others are kept.
    PersistableVaultList copyWith(std::optional<int64_t> nextVaultIndex = std::nullopt,
                                  std::optional<std::vector<PersoVaultPublicDescription>> persoVaultList = std::nullopt,
                                  std::optional<std::vector<ProVaultPublicDescription>> proVaultList = std::nullopt) const;

    // The personal descriptions followed by the Pro ones, each in stored order.
    std::vector<VaultPublicDescription> descriptions() const;

    Json toMap() const;
    // "nextVaultIndex" any JSON number cut toward zero; both lists required
    // arrays of description objects. JsonTypeError / JsonFormatError.
    static PersistableVaultList fromJson(const Json& map);
    QString toString() const;
};

template <>
struct std::hash<PersistableVaultList> {
    std::size_t operator()(const PersistableVaultList& l) const;
};
