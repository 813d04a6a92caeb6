#pragma once

// The placeholder row of an empty folder: identifier, name and parent are all
// "__empty__". Any two placeholders are equal and hash alike.

#include "business_logic/business_to_ui_model/CredentialElementState.h"

class EmptyListElementState : public CredentialElementState {
public:
    EmptyListElementState();

    bool equals(const CredentialElementState& other) const override;
    std::size_t hash() const override;
    // "EmptyListElementState".
    QString toString() const override;

    bool operator==(const EmptyListElementState& other) const { return equals(other); }
};

template <>
struct std::hash<EmptyListElementState> {
    std::size_t operator()(const EmptyListElementState& e) const { return e.hash(); }
};
