#pragma once

// The device tab of a personal vault: the devices that hold a synchronised
// copy of the vault (DeviceTileList), with the floating "Connect a new device"
// button that opens ConnectNewDeviceScreen.
//
// A tile (PersoDeviceTile): the name, " (current)" for this very device, then
// "Missing status" in orange when no status was fetched for the device, else
// "Added on: " + the creation date, "Last active " + how long ago (a date in
// the future reads as now) and "Tessaryn version: " + the version. The last
// activity is phrased again every 60 seconds while the tab is shown (one
// timer for the list; only that role is refreshed). Every device but this one
// has a menu with a red "Revoke device", which asks before revoking.
//
// The list follows persoDeviceListState, the fetched statuses and
// UseNeedsMoreDevices (the DANGER tile of the header); it keeps no state.

#include "business_logic/business_to_ui_model/PersoDeviceState.h"
#include "business_logic/external_models/device_sync_status/DeviceSyncStatusResponse.h"
#include "business_logic/services/foundation/DateTimeValue.h"
#include "business_logic/services/foundation/ObservableValue.h"
#include "gui/app/Route.h"
#include "gui/pages/devices/DeviceTileList.h"

#include <QCoroTask>

#include <chrono>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ActionMenu;
class AppTimer;
class FloatingActionButton;
class UseNeedsMoreDevices;

// The actions of a personal device's menu.
enum class PersoDeviceAction { revoke };

class PersoDeviceListModel : public DeviceListModel {
    Q_OBJECT
public:
    using Clock = std::function<DateTimeValue()>;
    using IsCurrentDevice = std::function<bool(int64_t deviceIndex)>;

    PersoDeviceListModel(Clock now, IsCurrentDevice isCurrentDevice, QObject* parent = nullptr);

    // The devices in order and the statuses fetched (the first one of a device counts).
    void setDevices(std::vector<PersoDeviceState> devices, const std::vector<DeviceStatus>& statuses);
    // The "Last active" lines phrased again at the clock's time (dataChanged of that role only).
    void refreshLastActivity();

    int deviceCount() const override { return static_cast<int>(m_rows.size()); }
    const PersoDeviceState& deviceAt(int device) const { return m_rows[size_t(device)].device; }

protected:
    QVariant deviceData(int device, int role) const override;

private:
    struct Row {
        PersoDeviceState device;
        std::optional<DeviceStatus> status;
        bool current = false;
    };
    Clock m_now;
    IsCurrentDevice m_isCurrentDevice;
    std::vector<Row> m_rows;
};

class PersoDeviceListView : public Route {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kRefreshPeriod{60};

    // Defaults: the wall clock, and this device as the personal orchestrator of the current vault tells.
    explicit PersoDeviceListView(PersoDeviceListModel::Clock now = {},
                                 PersoDeviceListModel::IsCurrentDevice isCurrentDevice = {},
                                 QWidget* parent = nullptr);
    ~PersoDeviceListView() override;

    DeviceTileList* list() const { return m_list; }
    PersoDeviceListModel* listModel() const { return m_model; }
    DeviceListHeader* header() const { return m_header; }
    FloatingActionButton* addButton() const { return m_add; }
    // The menu shown last (while open), or null.
    ActionMenu* openMenu() const;

    // The menu of a device's tile (none for this very device).
    void showMenu(int device, QPoint globalPosition);
    QCoro::Task<> onRevokePressed(PersoDeviceState device);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void reload();

    PersoDeviceListModel* m_model;
    DeviceListHeader* m_header;
    DeviceTileList* m_list;
    FloatingActionButton* m_add;
    QPointer<ActionMenu> m_menu;
    std::unique_ptr<UseNeedsMoreDevices> m_needsMoreDevices;
    std::unique_ptr<AppTimer> m_refresh;
    Subscription m_devices;
    Subscription m_statuses;
};
