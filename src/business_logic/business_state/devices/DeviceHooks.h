#pragma once

// The device screens' hooks: each is a small object owned by its widget that
// listens from its construction to its destruction and emits changed() when
// what it gives changes.

#include "business_logic/business_to_ui_model/ProDevicesResult.h"
#include "business_logic/external_models/device_sync_status/DeviceSyncStatusResponse.h"
#include "business_logic/services/foundation/ObservableValue.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>

// The first fetched status of the device with that index, or none.
class UsePersoDeviceStatus : public QObject {
    Q_OBJECT
public:
    explicit UsePersoDeviceStatus(int64_t deviceIndex, QObject* parent = nullptr);
    const std::optional<DeviceStatus>& status() const { return m_status; }
signals:
    void changed();

private:
    void refresh();
    int64_t m_deviceIndex;
    std::optional<DeviceStatus> m_status;
    Subscription m_subscription;
};

// Whether the device with that index is this device: false without a current
// vault or with a Pro vault current; else the personal orchestrator's answer
// (true only while the vault is unlocked). Follows the current vault.
class UsePersoIsCurrentDevice : public QObject {
    Q_OBJECT
public:
    explicit UsePersoIsCurrentDevice(int64_t deviceIndex, QObject* parent = nullptr);
    bool value() const { return m_value; }
signals:
    void changed();

private:
    void refresh();
    int64_t m_deviceIndex;
    bool m_value = false;
    Subscription m_subscription;
};

// The Pro device list's result (see proDevicesResult), following the three values.
class UseProDevices : public QObject {
    Q_OBJECT
public:
    explicit UseProDevices(QObject* parent = nullptr);
    const ProDevicesResult& result() const { return m_result; }
signals:
    void changed();

private:
    void refresh();
    ProDevicesResult m_result;
    Subscription m_list;
    Subscription m_loading;
    Subscription m_error;
};

// Whether the device with that identifier is this device of the current Pro
// vault: false without a current vault or with a personal vault current. With
// listen false the current vault is read once.
class UseProIsCurrentDevice : public QObject {
    Q_OBJECT
public:
    UseProIsCurrentDevice(QString deviceId, bool listen, QObject* parent = nullptr);
    bool value() const { return m_value; }
signals:
    void changed();

private:
    void refresh();
    QString m_deviceId;
    bool m_value = false;
    Subscription m_subscription;
};

// Whether the user should add another device (see needsMoreDevices): follows
// the personal device list, the Pro device list's result, the current vault
// and, while a Pro vault is current, its Shamir backup flag.
class UseNeedsMoreDevices : public QObject {
    Q_OBJECT
public:
    explicit UseNeedsMoreDevices(QObject* parent = nullptr);
    bool value() const { return m_value; }
signals:
    void changed();

private:
    void followCurrentVault();
    void refresh();
    bool m_value = false;
    bool m_hasShamirBackup = false;
    UseProDevices m_proDevices;
    Subscription m_persoDevices;
    Subscription m_vault;
    Subscription m_shamirBackup;
};
