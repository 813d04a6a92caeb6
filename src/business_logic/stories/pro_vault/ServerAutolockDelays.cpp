#include "business_logic/stories/pro_vault/ServerAutolockDelays.h"

namespace {

std::vector<ServerAutolockDelaysCall>& autolockDelaysCallLog() {
    static std::vector<ServerAutolockDelaysCall> calls;
    return calls;
}

}  // namespace

QCoro::Task<> subStoryApplyServerAutolockDelays(std::optional<int64_t> defaultAutolockDelay,
                                                std::optional<int64_t> maxAutolockDelay, int64_t vaultIndex) {
    autolockDelaysCallLog().push_back({defaultAutolockDelay, maxAutolockDelay, vaultIndex});
    co_return;
}

const std::vector<ServerAutolockDelaysCall>& serverAutolockDelaysCalls() { return autolockDelaysCallLog(); }

void resetServerAutolockDelaysCallsForTests() { autolockDelaysCallLog().clear(); }
