#pragma once

// The device tab of a Pro vault: the devices the company's server authorises
// for this user. Loading shows the spinner (#4D54D1); a failed fetch "Unknown
// error", "An error occurred." and "Retry" (fetches again); the list is a
// DeviceTileList under the floating "Connect a new device" button, which shows
// the current vault's set-up address in the URL dialog.
//
// A tile (ProDeviceTile): the name, " (current)" for this very device, then
// "Type: ", "OS: ", "Tessaryn version: " and "Added on: ". Every tile, this
// device's too, has a menu: "Edit device name" (the text dialog, prefilled;
// cancelled: nothing) and a red "Revoke device" (asks first; for this device
// it adds "You will be disconnected.", for the only device the DANGER
// warning; revoking this device goes back to the vault list).

#include "business_logic/business_to_ui_model/ProDevicesResult.h"
#include "business_logic/services/foundation/ObservableValue.h"
#include "gui/app/Route.h"
#include "gui/pages/devices/DeviceTileList.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <vector>

class ActionMenu;
class FloatingActionButton;
class Loader;
class QPushButton;
class QStackedWidget;
class UseNeedsMoreDevices;
class UseProDevices;

// The actions of a Pro device's menu, in order.
enum class ProDeviceAction { edit, revoke };

class ProDeviceListModel : public DeviceListModel {
    Q_OBJECT
public:
    using IsCurrentDevice = std::function<bool(const QString& deviceId)>;

    explicit ProDeviceListModel(IsCurrentDevice isCurrentDevice, QObject* parent = nullptr);

    void setDevices(std::vector<ProAuthorizedDevice> devices);
    // Asks again which device is this one (the current vault changed).
    void refreshCurrent();

    int deviceCount() const override { return static_cast<int>(m_devices.size()); }
    const ProAuthorizedDevice& deviceAt(int device) const { return m_devices[size_t(device)]; }
    bool isCurrentDevice(int device) const { return m_current[size_t(device)]; }
    bool isOnlyDevice() const { return m_devices.size() == 1; }

protected:
    QVariant deviceData(int device, int role) const override;

private:
    IsCurrentDevice m_isCurrentDevice;
    std::vector<ProAuthorizedDevice> m_devices;
    std::vector<bool> m_current;
};

class ProDeviceListView : public Route {
    Q_OBJECT
public:
    // Default: this device as the current Pro vault's description tells.
    explicit ProDeviceListView(ProDeviceListModel::IsCurrentDevice isCurrentDevice = {}, QWidget* parent = nullptr);
    ~ProDeviceListView() override;

    enum class Shown { loading, error, list };
    Shown shown() const;

    DeviceTileList* list() const { return m_list; }
    ProDeviceListModel* listModel() const { return m_model; }
    DeviceListHeader* header() const { return m_header; }
    FloatingActionButton* addButton() const { return m_add; }
    QPushButton* retryButton() const { return m_retry; }
    ActionMenu* openMenu() const;

    void showMenu(int device, QPoint globalPosition);
    QCoro::Task<> onEditDeviceNamePressed(ProAuthorizedDevice device);
    QCoro::Task<> onRevokeDevicePressed(ProAuthorizedDevice device, bool isCurrent, bool isOnlyDevice);

private:
    void refresh();

    std::unique_ptr<UseProDevices> m_devices;
    std::unique_ptr<UseNeedsMoreDevices> m_needsMoreDevices;
    ProDeviceListModel* m_model;
    DeviceListHeader* m_header;
    QStackedWidget* m_pages;
    Loader* m_loader;
    QPushButton* m_retry;
    DeviceTileList* m_list;
    FloatingActionButton* m_add;
    QPointer<ActionMenu> m_menu;
    Subscription m_vault;
};
