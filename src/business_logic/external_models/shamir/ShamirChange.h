#pragma once

// The change a Shamir configuration brings: the footprint it replaces (none for
// the first configuration of a chain) and its own footprint.
// JSON: {"previousShamirConfig": object or null, "thisShamirConfig": object}.

#include "business_logic/external_models/shamir/ShamirConfigFootprint.h"

#include <optional>

struct ShamirChange {
    std::optional<ShamirConfigFootprint> previousShamirConfig;
    ShamirConfigFootprint thisShamirConfig;

    bool operator==(const ShamirChange&) const = default;

    static ShamirChange fromMap(const Json& map);
    Json toMap() const;
    QString toString() const;
};
