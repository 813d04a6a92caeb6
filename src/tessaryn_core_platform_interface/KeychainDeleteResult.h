#pragma once

// The outcome of deleting an item from the platform's keychain.

#include <QString>

#include <optional>

struct KeychainDeleteResult {
    bool success = false;
    std::optional<QString> error;

    bool operator==(const KeychainDeleteResult&) const = default;

    // "{success: true, error: null }".
    QString toString() const;
};
