/*
 * Adapts global observable state to QObjects that hold a cached value and emit changed() only when
 * that value differs. Each constructor fills the cache without a signal; later notifications
 * recompute it and compare. The subscriptions are members that capture this. UseNeedsMoreDevices
 * combines several sources, one of which belongs to the current Pro vault and must be replaced
 * whenever the current vault changes.
 */
#include "business_logic/business_state/devices/DeviceHooks.h"

#include "business_logic/business_state/devices/PersoDevices.h"
#include "business_logic/business_state/devices/ProDevices.h"
#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"

#include <utility>

UsePersoDeviceStatus::UsePersoDeviceStatus(int64_t deviceIndex, QObject* parent)
    : QObject(parent), m_deviceIndex(deviceIndex) {
    refresh();
    m_subscription = persoDeviceStatusesState().subscribe([this](const std::vector<DeviceStatus>&) {
        // Copied before refresh() overwrites it. The list notifies for a change to any device, so
        // the comparison keeps silent those that leave this device's status alone.
        const std::optional<DeviceStatus> previous = m_status;
        refresh();
        if (m_status != previous) emit changed();
    });
}

void UsePersoDeviceStatus::refresh() {
    // Cleared first, so a device that has left the list ends with no status instead of its last
    // known one. If an index occurs twice, the first entry wins.
    m_status.reset();
    for (const DeviceStatus& status : persoDeviceStatusesState().value()) {
        if (status.deviceIndex != m_deviceIndex) continue;
        m_status = status;
        return;
    }
}

UsePersoIsCurrentDevice::UsePersoIsCurrentDevice(int64_t deviceIndex, QObject* parent)
    : QObject(parent), m_deviceIndex(deviceIndex) {
    refresh();
    m_subscription = currentVault().subscribe([this](const std::optional<CurrentVault>&) {
        const bool previous = m_value;
        refresh();
        if (m_value != previous) emit changed();
    });
}

void UsePersoIsCurrentDevice::refresh() {
    const std::optional<CurrentVault> vault = currentVault().value();
    // A Pro vault, no vault or a missing orchestrator all give null here, and the answer is then
    // false.
    const PersoVaultOrchestratorPtr orchestrator = vault && !vault->isPro ? personalVault(vault->index) : nullptr;
    m_value = orchestrator && orchestrator->isCurrentDevice(m_deviceIndex);
}

UseProDevices::UseProDevices(QObject* parent) : QObject(parent), m_result(proDevicesResult()) {
    // One handler serves all three sources: whichever notifies, refresh() rereads the combined
    // result and drops the notification if nothing in it differs.
    const auto follow = [this](const auto&) { refresh(); };
    m_list = proDevices().subscribe(follow);
    m_loading = isLoadingProDevices().subscribe(follow);
    m_error = proDevicesError().subscribe(follow);
}

void UseProDevices::refresh() {
    ProDevicesResult result = proDevicesResult();
    if (result == m_result) return;
    // Stored before the signal, because a slot such as UseNeedsMoreDevices::refresh reads result()
    // while the signal is being delivered.
    m_result = std::move(result);
    emit changed();
}

UseProIsCurrentDevice::UseProIsCurrentDevice(QString deviceId, bool listen, QObject* parent)
    : QObject(parent), m_deviceId(std::move(deviceId)) {
    refresh();
    // Without listen the value is worked out once, here, and stays as it is when the current vault
    // changes.
    if (!listen) return;
    m_subscription = currentVault().subscribe([this](const std::optional<CurrentVault>&) {
        const bool previous = m_value;
        refresh();
        if (m_value != previous) emit changed();
    });
}

void UseProIsCurrentDevice::refresh() {
    const std::optional<CurrentVault> vault = currentVault().value();
    const ProVaultOrchestratorPtr orchestrator = vault && vault->isPro ? proVault(vault->index) : nullptr;
    m_value = orchestrator && orchestrator->description().deviceId() == m_deviceId;
}

UseNeedsMoreDevices::UseNeedsMoreDevices(QObject* parent) : QObject(parent) {
    // Must come before the first computation, which reads the m_hasShamirBackup set here.
    followCurrentVault();
    m_value = needsMoreDevices(persoDeviceListState().value().size(), m_proDevices.result(), m_hasShamirBackup);
    connect(&m_proDevices, &UseProDevices::changed, this, &UseNeedsMoreDevices::refresh);
    m_persoDevices = persoDeviceListState().subscribe([this](const std::vector<PersoDeviceState>&) { refresh(); });
    m_vault = currentVault().subscribe([this](const std::optional<CurrentVault>&) {
        // Moves to the new vault's backup flag first; otherwise refresh() would judge the new
        // vault by the old one's flag.
        followCurrentVault();
        refresh();
    });
}

void UseNeedsMoreDevices::followCurrentVault() {
    // Dropped before anything else, so that a vault no longer current cannot write
    // m_hasShamirBackup. For a personal vault or none, the flag becomes false and no new
    // subscription is made.
    m_shamirBackup.unsubscribe();
    const std::optional<CurrentVault> vault = currentVault().value();
    const ProVaultOrchestratorPtr orchestrator = vault && vault->isPro ? proVault(vault->index) : nullptr;
    m_hasShamirBackup = orchestrator && orchestrator->hasShamirBackup.value();
    if (!orchestrator) return;
    m_shamirBackup = orchestrator->hasShamirBackup.subscribe([this](const bool& hasBackup) {
        m_hasShamirBackup = hasBackup;
        refresh();
    });
}

void UseNeedsMoreDevices::refresh() {
    const bool value = needsMoreDevices(persoDeviceListState().value().size(), m_proDevices.result(), m_hasShamirBackup);
    if (value == m_value) return;
    m_value = value;
    emit changed();
}
