/*
 * Builds an engine for each stored Pro vault, starts its initialisation without waiting, and
 * refreshes vault configurations on a repeating tick. The vault list's orchestrator map links the
 * two halves: start-up fills it and each tick reads it afresh, so vaults added later are included.
 * The steps and the timer arming are passed in as callables, with defaults for empty steps.
 */
#include "business_logic/stories/pro_vault/StoredProVaults.h"

#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "business_logic/stories/pro_vault/ProVaultConfigRefresh.h"
#include "business_logic/stories/pro_vault/ProVaultEngine.h"

#include <QCoreApplication>
#include <QTimer>

#include <utility>
#include <vector>

namespace {

// Inside a coroutine, so that a step failing at its call fails the task instead of the caller.
QCoro::Task<> startupRunStep(ProVaultStartupStep step, std::shared_ptr<ProVaultEngine> orchestrator) {
    co_await step(std::move(orchestrator));
}

QCoro::Task<> startupConfigRefresh(std::shared_ptr<ProVaultEngine> orchestrator) {
    co_await ProVaultConfigRefresh::subStoryUpdateProVaultConfig(std::move(orchestrator));
}

}  // namespace

// The steps run strictly in sequence, so an exception in one skips those after it.
QCoro::Task<> initProVault(std::shared_ptr<ProVaultEngine> orchestrator) {
    co_await ProVaultConfigRefresh::subStoryUpdateProVaultConfig(orchestrator);
    co_await ProVaultConfigRefresh::subStorySyncProVaultDeviceMetadata(orchestrator);
    co_await orchestrator->restartShamirRecoveryStatusPeriodicFetch();
}

void createStoredProVaultOrchestrators(VaultListOrchestrator& vaultList, const ProVaultStartupStep& init) {
    const ProVaultStartupStep step = init ? init : ProVaultStartupStep(initProVault);
    for (const ProVaultPublicDescription& description : vaultList.rawVaultList().proVaultList) {
        const std::shared_ptr<ProVaultEngine> orchestrator = ProVaultEngine::create(description);
        // A QCoro task starts at once, so the step runs up to its first suspension before the map
        // holds this engine; it must use its argument, not a lookup.
        fireAndForget(startupRunStep(step, orchestrator), QStringLiteral("initProVault"));
        vaultList.proVaultOrchestrators[description.index()] = orchestrator;
    }
}

void armApplicationTimer(std::chrono::seconds period, std::function<void()> tick) {
    // Owned by the application object: it lives until the process ends.
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(std::chrono::duration_cast<std::chrono::milliseconds>(period));
    // Using the timer as context object ties the connection to the timer's own lifetime.
    QObject::connect(timer, &QTimer::timeout, timer, std::move(tick));
    // The timer repeats, and its first tick comes one full period after this call, not
    // immediately.
    timer->start();
}

void startPeriodicTasks(const PeriodicTimerArm& arm, ProVaultStartupStep refresh) {
    if (!refresh) refresh = startupConfigRefresh;
    arm(kProVaultConfigRefreshPeriod, [refresh = std::move(refresh)] {
        // The vaults of the map at this moment.
        std::vector<std::shared_ptr<ProVaultEngine>> vaults;
        // Engines are gathered before any step starts, because a step runs code immediately and a
        // change to the map would upset this iteration. The shared pointers also keep each engine
        // alive until its step has been started.
        for (const auto& [index, orchestrator] : vaultListOrchestrator().proVaultOrchestrators) {
            if (auto engine = std::dynamic_pointer_cast<ProVaultEngine>(orchestrator)) vaults.push_back(std::move(engine));
        }
        for (const auto& engine : vaults) {
            fireAndForget(startupRunStep(refresh, engine), QStringLiteral("subStoryUpdateProVaultConfig"));
        }
    });
}
