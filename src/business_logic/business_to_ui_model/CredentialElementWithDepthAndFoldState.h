#pragma once

// One row of a flattened folder tree: the element shown, its indentation and
// how it is folded. Compares by value (the element by its own equality).

#include "business_logic/business_to_ui_model/CredentialElementState.h"

#include <cstdint>

struct CredentialElementWithDepthAndFoldState {
    CredentialElementStatePtr element;
    // 0 at the root.
    int64_t depth = 0;
    // A folder whose content is hidden, an item whose tile is collapsed.
    bool isFolded = false;
    // Shown unfolded whatever the user's folding (e.g. on the path to a search's single match).
    bool isForcedUnfolded = false;

    bool operator==(const CredentialElementWithDepthAndFoldState& other) const;
    std::size_t hash() const;
    // "CredentialElementWithDepthAndFoldState{element: ..., depth: ..., isFolded: ..., isForcedUnfolded: ...}".
    QString toString() const;
};

template <>
struct std::hash<CredentialElementWithDepthAndFoldState> {
    std::size_t operator()(const CredentialElementWithDepthAndFoldState& r) const { return r.hash(); }
};
