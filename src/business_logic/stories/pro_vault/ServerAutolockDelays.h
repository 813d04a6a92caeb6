#pragma once

// The auto-lock delays a Pro server gives with the vault data (at the first
// upload, at unlock, and when a synchronisation takes the server's content):
// stored as the vault's "AUTO_LOCK_DELAY_IN_SECONDS_SERVER_DEFAULT" and
// "AUTO_LOCK_DELAY_IN_SECONDS_SERVER_MAX" preferences (none removes them),
// then handed to the delay resolution, which the auto-lock stories install.
// A failure is reported under "subStoryApplyServerAutolockDelays" and never
// raised; what was already stored stays stored. Each call is also recorded,
// so that tests can see it.

#include <QCoroTask>

#include <cstdint>
#include <functional>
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

// The delay resolution run after the delays are stored, with (server default,
// server maximum, vault index); none until the auto-lock stories set it.
using ServerAutolockDelaysResolution =
    std::function<QCoro::Task<>(std::optional<int64_t>, std::optional<int64_t>, int64_t)>;
ServerAutolockDelaysResolution& serverAutolockDelaysResolution();

// The calls of this run, in order (tests).
const std::vector<ServerAutolockDelaysCall>& serverAutolockDelaysCalls();
void resetServerAutolockDelaysCallsForTests();
