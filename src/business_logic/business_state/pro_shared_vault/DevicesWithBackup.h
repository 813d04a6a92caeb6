#pragma once

// The user's Pro devices that hold a standard password backup, shown on the
// Pro recovery page. The values belong to the Pro orchestrator
// (devicesWithBackup, devicesWithBackupFetchFailed) and outlive the page.

#include "business_logic/external_models/shamir/DeviceWithBackup.h"
#include "business_logic/services/foundation/ObservableValue.h"

#include <QObject>

#include <QCoroTask>

#include <cstdint>
#include <memory>
#include <vector>

class ProVaultOrchestrator;

// With a Pro orchestrator of that index: its server client's
// getDevicesWithStandardBackup() becomes devicesWithBackup and the failed flag
// goes down. A handled failure (see isHandledFailure) is reported under
// "fetchProDevicesWithBackup", devicesWithBackup becomes none and the failed
// flag goes up; any other failure goes on to the caller.
QCoro::Task<> fetchProDevicesWithBackup(int64_t vaultIndex);

// The devices with a backup (none until fetched) and the fetch-failed flag of
// the Pro orchestrator of that index, followed; (none, false) while no Pro
// vault has that index. On construction and each time another orchestrator
// takes that index, fetchProDevicesWithBackup runs without being awaited.
class UseProDevicesWithBackup : public QObject {
    Q_OBJECT
public:
    explicit UseProDevicesWithBackup(int64_t vaultIndex, QObject* parent = nullptr);
    const std::shared_ptr<const std::vector<DeviceWithBackup>>& devices() const { return m_devices; }
    bool fetchFailed() const { return m_fetchFailed; }
signals:
    void changed();

private:
    void followOrchestrator();
    void refresh();
    int64_t m_vaultIndex;
    bool m_following = false;
    std::weak_ptr<ProVaultOrchestrator> m_orchestrator;
    std::shared_ptr<const std::vector<DeviceWithBackup>> m_devices;
    bool m_fetchFailed = false;
    Subscription m_vaultList;
    Subscription m_devicesSubscription;
    Subscription m_failedSubscription;
};
