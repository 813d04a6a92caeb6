/*
 * Loads the list of devices with a backup into the Pro orchestrator and lets a page object mirror
 * it. The fetch writes only to the orchestrator's two observable values; the page object
 * subscribes to both, copies them in refresh() and emits changed(). Since a vault index can pass
 * to another orchestrator, each change of the vault list checks which one is there now.
 */
#include "business_logic/business_state/pro_shared_vault/DevicesWithBackup.h"

#include "business_logic/business_state/HandledFailure.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/platform_and_web_services/api/pro/TessarynProApi.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "business_logic/services/foundation/StateError.h"

#include <utility>

namespace {
const QString kDevicesWithBackupContext = QStringLiteral("fetchProDevicesWithBackup");
}  // namespace

QCoro::Task<> fetchProDevicesWithBackup(int64_t vaultIndex) {
    // This local pointer keeps the orchestrator alive across the co_await, so the answer lands on
    // the orchestrator that was asked, even if another has taken the index meanwhile.
    const ProVaultOrchestratorPtr orchestrator = proVault(vaultIndex);
    if (!orchestrator) co_return;
    const std::shared_ptr<TessarynProApi> api = orchestrator->proApi();
    if (!api) throw StateError("fetchProDevicesWithBackup: the Pro vault has no server client");
    std::exception_ptr failure;
    try {
        auto fetching = api->getDevicesWithStandardBackup();
        std::vector<DeviceWithBackup> devices = co_await std::move(fetching);
        orchestrator->devicesWithBackup.setValue(std::make_shared<const std::vector<DeviceWithBackup>>(std::move(devices)));
        orchestrator->devicesWithBackupFetchFailed.setValue(false);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // An unhandled failure leaves here before either value is touched, so the previous list and
    // flag stay.
    if (!isHandledFailure(failure)) std::rethrow_exception(failure);
    reportException(failure, kDevicesWithBackupContext);
    orchestrator->devicesWithBackup.setValue(nullptr);
    orchestrator->devicesWithBackupFetchFailed.setValue(true);
}

UseProDevicesWithBackup::UseProDevicesWithBackup(int64_t vaultIndex, QObject* parent)
    : QObject(parent), m_vaultIndex(vaultIndex) {
    followOrchestrator();
    m_vaultList = vaultListOrchestrator().subscribe([this](const VaultDescriptionList&) { followOrchestrator(); });
}

void UseProDevicesWithBackup::followOrchestrator() {
    const ProVaultOrchestratorPtr orchestrator = proVault(m_vaultIndex);
    // Same control block: the same orchestrator (a weak pointer keeps its block).
    const bool same = !m_orchestrator.owner_before(orchestrator) && !orchestrator.owner_before(m_orchestrator);
    // On the first call without a Pro vault both pointers are empty and count as the same;
    // m_following lets that call through.
    if (m_following && same) return;
    m_following = true;
    m_orchestrator = orchestrator;
    m_devicesSubscription.unsubscribe();
    m_failedSubscription.unsubscribe();
    if (orchestrator) {
        m_devicesSubscription = orchestrator->devicesWithBackup.subscribe(
            [this](const std::shared_ptr<const std::vector<DeviceWithBackup>>&) { refresh(); });
        m_failedSubscription = orchestrator->devicesWithBackupFetchFailed.subscribe([this](const bool&) { refresh(); });
    }
    // Shows what the orchestrator already holds from an earlier fetch, before the new one starts.
    refresh();
    if (orchestrator) fireAndForget(fetchProDevicesWithBackup(m_vaultIndex), kDevicesWithBackupContext);
}

void UseProDevicesWithBackup::refresh() {
    const ProVaultOrchestratorPtr orchestrator = m_orchestrator.lock();
    std::shared_ptr<const std::vector<DeviceWithBackup>> devices =
        orchestrator ? orchestrator->devicesWithBackup.value() : nullptr;
    const bool failed = orchestrator && orchestrator->devicesWithBackupFetchFailed.value();
    // Lists are compared by pointer, not by content: a new fetch that returns equal devices still
    // emits changed().
    if (devices == m_devices && failed == m_fetchFailed) return;
    m_devices = std::move(devices);
    m_fetchFailed = failed;
    emit changed();
}
