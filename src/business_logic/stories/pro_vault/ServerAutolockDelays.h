#pragma once

// The auto-lock delays a Pro server gives when a vault's first data is sent.
// Storing them as the vault's auto-lock preferences comes with the opening of
// Pro vaults; until then the call is only recorded, so that tests can see it.

#include <QCoroTask>

#include <cstdint>
#include <optional>
#include <vector>

struct ServerAutolockDelaysCall {
    std::optional<int64_t> defaultAutolockDelay;
    std::optional<int64_t> maxAutolockDelay;
    int64_t vaultIndex = 0;
    bool operator==(const ServerAutolockDelaysCall&) const = default;
};

QCoro::Task<> subStoryApplyServerAutolockDelays(std::optional<int64_t> defaultAutolockDelay,
                                                std::optional<int64_t> maxAutolockDelay, int64_t vaultIndex);

// The calls of this run, in order (tests).
const std::vector<ServerAutolockDelaysCall>& serverAutolockDelaysCalls();
void resetServerAutolockDelaysCallsForTests();
