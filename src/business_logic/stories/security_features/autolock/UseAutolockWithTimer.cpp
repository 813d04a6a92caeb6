/*
 * Keeps the registered return functions in one process-wide map under ever larger numbers, so the
 * last entry is the newest registration. Ending a registration erases its own entry alone, and
 * when that was the newest, the one before it becomes the target again.
 */
#include "business_logic/stories/security_features/autolock/UseAutolockWithTimer.h"

#include <cstdint>
#include <map>
#include <memory>
#include <utility>

namespace {

struct VaultScreenReturns {
    std::map<uint64_t, std::function<void()>> byId;
    uint64_t lastId = 0;
};

std::shared_ptr<VaultScreenReturns>& vaultScreenReturns() {
    static auto returns = std::make_shared<VaultScreenReturns>();
    return returns;
}

}  // namespace

Subscription VaultScreenReturn::registerReturn(std::function<void()> onReturn) {
    const std::shared_ptr<VaultScreenReturns>& returns = vaultScreenReturns();
    const uint64_t id = ++returns->lastId;
    returns->byId.emplace(id, std::move(onReturn));
    // The weak pointer lets a Subscription that outlives the map at program exit end without
    // touching it.
    return Subscription([weak = std::weak_ptr<VaultScreenReturns>(returns), id] {
        if (auto alive = weak.lock()) alive->byId.erase(id);
    });
}

bool VaultScreenReturn::returnToFirstScreen() {
    const std::shared_ptr<VaultScreenReturns>& returns = vaultScreenReturns();
    if (returns->byId.empty()) return false;
    // A copy: the function may unregister itself (its screen closes).
    const std::function<void()> onReturn = returns->byId.rbegin()->second;
    // An empty function is skipped, yet the result is still true.
    if (onReturn) onReturn();
    return true;
}

UseAutolockWithTimer::UseAutolockWithTimer(std::function<void()> onLock, QObject* parent)
    : QObject(parent), m_registration(VaultScreenReturn::registerReturn(std::move(onLock))) {}
