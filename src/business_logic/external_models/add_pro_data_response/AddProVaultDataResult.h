#pragma once

// The outcome of sending the first data of a Pro vault; the API client fills it
// from the answer's keys of the same names.

#include <QString>

#include <cstdint>
#include <optional>

struct AddProVaultDataResult {
    QString lastUpdatedAt;
    bool allowedOffline = false;
    std::optional<int64_t> defaultAutolockDelay;
    std::optional<int64_t> maxAutolockDelay;

    bool operator==(const AddProVaultDataResult&) const = default;
};
