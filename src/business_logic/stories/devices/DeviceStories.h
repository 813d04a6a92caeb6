#pragma once

// The devices of the current vault: revoking another device of a personal
// vault, revoking any device of a Pro vault (this one included, which then
// removes the vault from this machine), and renaming a Pro device.
//
// Callbacks run on the UI thread. A confirmation that completes with anything
// but true ends a story quietly. Every way out hides the loader.

#include "business_logic/business_to_ui_model/PersoDeviceState.h"
#include "business_logic/external_models/pro_authorized_devices/ProAuthorizedDevice.h"

#include <QCoroTask>
#include <QString>

#include <functional>

class DeviceStories {
public:
    using Confirm = std::function<QCoro::Task<bool>()>;
    using Callback = std::function<void()>;
    using OnDeviceError = std::function<void(const QString& deviceName)>;

    // Logs "storyRevokePersoDevice"; after confirm(), with the loader shown,
    // the current personal vault queues the device's removal, synchronises
    // and has the personal server revoke it: onSuccess(). Failures are
    // reported under "storyRevokePersoDevice": onError(device name).
    static QCoro::Task<> storyRevokePersoDevice(PersoDeviceState device, Confirm confirm, Callback onSuccess,
                                               OnDeviceError onError);

    // Logs "storyRevokeProDevice"; after confirm(), with the loader shown, the
    // current Pro vault's server revokes the device (full authentication).
    // This very device: onLoggedOut(), then the vault is removed from the
    // vault list and its local data deleted; another device: the authorised
    // device list is fetched again. Then onSuccess(). Failures are reported
    // under "storyRevokeProDevice": onError(the device's name).
    static QCoro::Task<> storyRevokeProDevice(ProAuthorizedDevice device, Confirm confirm, Callback onLoggedOut,
                                             Callback onSuccess, OnDeviceError onError);

    // Logs "storyEditProDeviceName"; with the loader shown and the
    // synchronisation indicator started, the current Pro vault's server
    // renames the device; once it accepted, the indicator success, the
    // authorised device list fetched again, onSuccess(). Failures: the
    // indicator failure, reported under "storyEditProDeviceName", onError().
    static QCoro::Task<> storyEditProDeviceName(ProAuthorizedDevice device, QString newName, Callback onSuccess,
                                               Callback onError);
};
