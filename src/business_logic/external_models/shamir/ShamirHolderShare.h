#pragma once

// The shares made for one shareholder, each sealed to the shareholder's sharing
// public key and written in base64. JSON: {"holderId", "closedShares"}.

#include "business_logic/services/foundation/Json.h"

#include <QString>

#include <cstdint>
#include <vector>

struct ShamirHolderShare {
    int64_t holderId = 0;
    std::vector<QString> closedShares;

    bool operator==(const ShamirHolderShare&) const = default;

    Json toJson() const;
    QString toString() const;
};
